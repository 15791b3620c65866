/* The bench's own minimal WebKitGTK program for the bridge: a 390x844
 * window with one web view on the URL from the command line, and a "bench"
 * message handler that answers through the engine's reply, the shortest
 * page -> native -> page round trip WebKitGTK offers. A message is
 * {action, args}: "echo" answers args[0], "size" the length of the text
 * args[0], "text" a text of args[0] bytes, "say" prints "bench: TEXT" (and
 * ends the program after "done", exit status 0). */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <webkit/webkit.h>

typedef struct {
  GtkWidget *window;
  int status;
} Bench;

static JSCValue *argument(JSCValue *message)
{
  JSCValue *args = jsc_value_object_get_property(message, "args");
  JSCValue *first = jsc_value_object_get_property_at_index(args, 0);
  g_object_unref(args);
  return first;
}

static gboolean on_message(WebKitUserContentManager *manager, JSCValue *message, WebKitScriptMessageReply *reply,
                           gpointer data)
{
  (void)manager;
  Bench *bench = data;
  JSCContext *context = jsc_value_get_context(message);
  JSCValue *action_value = jsc_value_object_get_property(message, "action");
  char *action = jsc_value_to_string(action_value);
  g_object_unref(action_value);
  JSCValue *arg = argument(message);
  JSCValue *answer = NULL;

  if (strcmp(action, "echo") == 0) {
    answer = g_object_ref(arg);
  } else if (strcmp(action, "size") == 0) {
    char *text = jsc_value_to_string(arg);
    answer = jsc_value_new_number(context, (double)strlen(text));
    g_free(text);
  } else if (strcmp(action, "text") == 0) {
    gsize bytes = (gsize)jsc_value_to_int32(arg);
    char *text = g_malloc(bytes + 1);
    memset(text, 'x', bytes);
    text[bytes] = '\0';
    answer = jsc_value_new_string(context, text);
    g_free(text);
  } else if (strcmp(action, "say") == 0) {
    char *text = jsc_value_to_string(arg);
    printf("bench: %s\n", text);
    fflush(stdout);
    if (strcmp(text, "done") == 0) {
      bench->status = 0;
      gtk_window_destroy(GTK_WINDOW(bench->window));
    }
    g_free(text);
    answer = jsc_value_new_null(context);
  }
  if (answer) {
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
  } else {
    webkit_script_message_reply_return_error_message(reply, "unknown action");
  }
  g_object_unref(arg);
  g_free(action);
  return TRUE;
}

static gboolean on_timeout(gpointer data)
{
  Bench *bench = data;
  fprintf(stderr, "bench_bridge_minimal: not done within the time limit\n");
  gtk_window_destroy(GTK_WINDOW(bench->window));
  return G_SOURCE_REMOVE;
}

static void on_activate(GtkApplication *app, gpointer data)
{
  Bench *bench = data;
  bench->window = gtk_application_window_new(app);
  gtk_window_set_title(GTK_WINDOW(bench->window), "bench-bridge-minimal");
  gtk_window_set_default_size(GTK_WINDOW(bench->window), 390, 844);

  WebKitUserContentManager *content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::bench", G_CALLBACK(on_message), bench);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench", NULL);
  WebKitWebView *view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, NULL));
  g_object_unref(content);
  gtk_window_set_child(GTK_WINDOW(bench->window), GTK_WIDGET(view));
  g_timeout_add_seconds(600, on_timeout, bench);

  webkit_web_view_load_uri(view, g_object_get_data(G_OBJECT(app), "url"));
  gtk_window_present(GTK_WINDOW(bench->window));
}

int main(int argc, char **argv)
{
  if (argc != 2) {
    fprintf(stderr, "usage: bench_bridge_minimal URL\n");
    return 2;
  }
  Bench bench = {0};
  bench.status = 3;
  GtkApplication *app = gtk_application_new(NULL, G_APPLICATION_NON_UNIQUE);
  g_object_set_data(G_OBJECT(app), "url", argv[1]);
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), &bench);
  char *no_args[] = {argv[0], NULL};
  g_application_run(G_APPLICATION(app), 1, no_args);
  g_object_unref(app);
  return bench.status;
}
