/* The bench's own minimal WebKitGTK program: a 390x844 window with one web
 * view that loads the URL from the command line and exits 0 as soon as the
 * load has finished, printing the page's title (when it has one) and then
 * the milliseconds since the process started.
 * Exit 1 on a failed load, 2 on bad usage, 3 on timeout (30 s). */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <webkit/webkit.h>

/* Milliseconds since this process was created, from the kernel's own start
 * time, so that the dynamic loader and library constructors count too. The
 * loopview side measures the same way. Resolution is one clock tick. */
static double ms_since_process_start(void)
{
  FILE *f = fopen("/proc/self/stat", "r");
  if (!f)
    return -1;
  char buf[1024];
  size_t n = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  buf[n] = '\0';
  /* The command name may hold spaces; fields restart after the last ')'. */
  char *p = strrchr(buf, ')');
  if (!p)
    return -1;
  unsigned long long start_ticks = 0;
  if (sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
             &start_ticks) != 1)
    return -1;
  struct timespec now;
  clock_gettime(CLOCK_BOOTTIME, &now);
  double now_ms = (double)now.tv_sec * 1000.0 + (double)now.tv_nsec / 1e6;
  return now_ms - (double)start_ticks * 1000.0 / (double)sysconf(_SC_CLK_TCK);
}

static int exit_status = 3;
static double finished_ms = -1;

/* The title as the page's own scripts left it once the load had finished. */
static void on_title(GObject *source, GAsyncResult *result, gpointer window)
{
  JSCValue *value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, NULL);
  if (value) {
    char *title = jsc_value_is_string(value) ? jsc_value_to_string(value) : NULL;
    if (title && *title)
      printf("title: %s\n", title);
    g_free(title);
    g_object_unref(value);
  }
  printf("%.1f\n", finished_ms);
  fflush(stdout);
  exit_status = 0;
  gtk_window_destroy(GTK_WINDOW(window));
}

static void on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer window)
{
  if (event != WEBKIT_LOAD_FINISHED || exit_status == 1 || finished_ms >= 0)
    return;
  finished_ms = ms_since_process_start();
  webkit_web_view_evaluate_javascript(view, "document.title", -1, NULL, NULL, NULL, on_title, window);
}

static gboolean on_load_failed(WebKitWebView *view, WebKitLoadEvent event, char *uri, GError *error,
                               gpointer window)
{
  (void)view;
  (void)event;
  fprintf(stderr, "bench_launch_minimal: load of %s failed: %s\n", uri, error->message);
  exit_status = 1;
  gtk_window_destroy(GTK_WINDOW(window));
  return TRUE;
}

static gboolean on_timeout(gpointer window)
{
  fprintf(stderr, "bench_launch_minimal: no load finished within 30 s\n");
  gtk_window_destroy(GTK_WINDOW(window));
  return G_SOURCE_REMOVE;
}

static void on_activate(GtkApplication *app, gpointer url)
{
  GtkWidget *window = gtk_application_window_new(app);
  gtk_window_set_default_size(GTK_WINDOW(window), 390, 844);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);

  GtkWidget *view = webkit_web_view_new();
  gtk_window_set_child(GTK_WINDOW(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), window);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), window);
  g_timeout_add_seconds(30, on_timeout, window);

  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
  gtk_window_present(GTK_WINDOW(window));
}

int main(int argc, char **argv)
{
  if (argc != 2) {
    fprintf(stderr, "usage: bench_launch_minimal URL\n");
    return 2;
  }
  /* NON_UNIQUE: several runs may overlap; no D-Bus name round trip either. */
  GtkApplication *app = gtk_application_new(NULL, G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), argv[1]);
  char *no_args[] = {argv[0], NULL};
  g_application_run(G_APPLICATION(app), 1, no_args);
  g_object_unref(app);
  return exit_status;
}
