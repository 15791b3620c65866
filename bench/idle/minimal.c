/* The idle bench's minimal WebKitGTK program: a window of the given size
 * with one web view that loads the URL, prints "loaded" once the load has
 * finished and then stays, doing nothing of its own, until SIGTERM or
 * SIGINT (exit 0). Exit 1 on a failed load, 2 on bad usage. */
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <webkit/webkit.h>

static int exit_status = 0;

static void on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer data)
{
  (void)view;
  (void)data;
  if (event != WEBKIT_LOAD_FINISHED)
    return;
  printf("loaded\n");
  fflush(stdout);
}

static gboolean on_load_failed(WebKitWebView *view, WebKitLoadEvent event, char *uri, GError *error,
                               gpointer window)
{
  (void)view;
  (void)event;
  fprintf(stderr, "bench_idle_minimal: load of %s failed: %s\n", uri, error->message);
  exit_status = 1;
  gtk_window_destroy(GTK_WINDOW(window));
  return TRUE;
}

static gboolean on_signal(gpointer window)
{
  gtk_window_destroy(GTK_WINDOW(window));
  return G_SOURCE_REMOVE;
}

struct options {
  int width, height;
  const char *url;
};

static void on_activate(GtkApplication *app, gpointer data)
{
  const struct options *options = data;
  GtkWidget *window = gtk_application_window_new(app);
  gtk_window_set_default_size(GTK_WINDOW(window), options->width, options->height);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);

  GtkWidget *view = webkit_web_view_new();
  gtk_window_set_child(GTK_WINDOW(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), window);
  g_unix_signal_add(SIGTERM, on_signal, window);
  g_unix_signal_add(SIGINT, on_signal, window);

  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), options->url);
  gtk_window_present(GTK_WINDOW(window));
}

int main(int argc, char **argv)
{
  struct options options = {0, 0, NULL};
  if (argc != 3 || sscanf(argv[1], "%dx%d", &options.width, &options.height) != 2 || options.width <= 0 ||
      options.height <= 0) {
    fprintf(stderr, "usage: bench_idle_minimal WIDTHxHEIGHT URL\n");
    return 2;
  }
  options.url = argv[2];
  /* NON_UNIQUE: no D-Bus name round trip, several runs may overlap. */
  GtkApplication *app = gtk_application_new(NULL, G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), &options);
  char *no_args[] = {argv[0], NULL};
  g_application_run(G_APPLICATION(app), 1, no_args);
  g_object_unref(app);
  return exit_status;
}
