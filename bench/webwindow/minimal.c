/* The bench's own minimal WebKitGTK program for the web window: a 390x844
 * window with one web view on the URL from the command line. The page asks
 * for a second web view through the "bench" message handler ("open URL");
 * the program lays a new web view over the first in the same window, with a
 * 60x60 button where loopview's close button rests. A click on the button
 * removes the second view and fires "onWebviewNativeClose" into the page.
 * Lines the page sends as "say TEXT" are printed as "bench: TEXT"; the
 * program exits 0 after "say done". */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <webkit/webkit.h>

typedef struct {
  GtkWidget *window;
  GtkWidget *overlay;
  WebKitWebView *main_view;
  GtkWidget *guest;
  GtkWidget *button;
  int status;
} Bench;

static void on_close_clicked(GtkButton *button, gpointer data)
{
  (void)button;
  Bench *bench = data;
  if (bench->guest) {
    gtk_overlay_remove_overlay(GTK_OVERLAY(bench->overlay), bench->button);
    gtk_overlay_remove_overlay(GTK_OVERLAY(bench->overlay), bench->guest);
    bench->guest = NULL;
    bench->button = NULL;
  }
  static const char script[] = "document.dispatchEvent(new CustomEvent('onWebviewNativeClose'))";
  webkit_web_view_evaluate_javascript(bench->main_view, script, -1, NULL, NULL, NULL, NULL, NULL);
}

static void open_guest(Bench *bench, const char *url)
{
  if (bench->guest)
    return;
  bench->guest = webkit_web_view_new();
  gtk_overlay_add_overlay(GTK_OVERLAY(bench->overlay), bench->guest);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(bench->guest), url);

  /* Where loopview's button rests on the default device: 60x60, 2 from the
   * right edge, centred at y 396.5. */
  bench->button = gtk_button_new_with_label("x");
  gtk_widget_set_size_request(bench->button, 60, 60);
  gtk_widget_set_halign(bench->button, GTK_ALIGN_END);
  gtk_widget_set_valign(bench->button, GTK_ALIGN_START);
  gtk_widget_set_margin_end(bench->button, 2);
  gtk_widget_set_margin_top(bench->button, 366);
  g_signal_connect(bench->button, "clicked", G_CALLBACK(on_close_clicked), bench);
  gtk_overlay_add_overlay(GTK_OVERLAY(bench->overlay), bench->button);
}

static void on_message(WebKitUserContentManager *manager, JSCValue *value, gpointer data)
{
  (void)manager;
  Bench *bench = data;
  if (!jsc_value_is_string(value))
    return;
  char *text = jsc_value_to_string(value);
  if (strncmp(text, "open ", 5) == 0) {
    open_guest(bench, text + 5);
  } else if (strncmp(text, "say ", 4) == 0) {
    printf("bench: %s\n", text + 4);
    fflush(stdout);
    if (strcmp(text + 4, "done") == 0) {
      bench->status = 0;
      gtk_window_destroy(GTK_WINDOW(bench->window));
    }
  }
  g_free(text);
}

static gboolean on_timeout(gpointer data)
{
  Bench *bench = data;
  fprintf(stderr, "bench_webwindow_minimal: not done within the time limit\n");
  gtk_window_destroy(GTK_WINDOW(bench->window));
  return G_SOURCE_REMOVE;
}

static void on_activate(GtkApplication *app, gpointer data)
{
  Bench *bench = data;
  bench->window = gtk_application_window_new(app);
  gtk_window_set_title(GTK_WINDOW(bench->window), "bench-webwindow-minimal");
  gtk_window_set_default_size(GTK_WINDOW(bench->window), 390, 844);
  gtk_window_set_resizable(GTK_WINDOW(bench->window), FALSE);
  bench->overlay = gtk_overlay_new();
  gtk_window_set_child(GTK_WINDOW(bench->window), bench->overlay);

  WebKitUserContentManager *content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::bench", G_CALLBACK(on_message), bench);
  webkit_user_content_manager_register_script_message_handler(content, "bench", NULL);
  bench->main_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, NULL));
  g_object_unref(content);
  gtk_overlay_set_child(GTK_OVERLAY(bench->overlay), GTK_WIDGET(bench->main_view));
  g_timeout_add_seconds(300, on_timeout, bench);

  webkit_web_view_load_uri(bench->main_view, g_object_get_data(G_OBJECT(app), "url"));
  gtk_window_present(GTK_WINDOW(bench->window));
}

int main(int argc, char **argv)
{
  if (argc != 2) {
    fprintf(stderr, "usage: bench_webwindow_minimal URL\n");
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
