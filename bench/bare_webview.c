/* A bare WebKitGTK window loading one page: the least a shell that shows the exam in a web view can
 * take to its first page. shell_start_bench.py runs it beside the shell. It opens a 1000 x 700
 * window with one web view, loads ADDRESS, prints the milliseconds from its start to the end of the
 * load and ends (exit 1 when the load failed).
 *
 * usage: bare_webview ADDRESS */
#include <stdio.h>
#include <time.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static struct timespec started;
static int failed = 0;

static double ElapsedMs(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - started.tv_sec) * 1e3 + (now.tv_nsec - started.tv_nsec) / 1e6;
}

static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer unused) {
  (void)view;
  (void)unused;
  if (event != WEBKIT_LOAD_FINISHED) return;
  printf("%.1f\n", ElapsedMs());
  gtk_main_quit();
}

static gboolean OnLoadFailed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri, GError* error, gpointer unused) {
  (void)view;
  (void)event;
  (void)unused;
  fprintf(stderr, "bare_webview: %s did not load: %s\n", uri, error ? error->message : "unknown error");
  failed = 1;
  return FALSE;
}

int main(int argc, char** argv) {
  clock_gettime(CLOCK_MONOTONIC, &started);
  gtk_init(&argc, &argv);
  if (argc != 2) {
    fprintf(stderr, "usage: bare_webview ADDRESS\n");
    return 2;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1000, 700);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), NULL);
  g_signal_connect(view, "load-failed", G_CALLBACK(OnLoadFailed), NULL);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_main();
  /* A failed load still finishes (with the error page); the status says it failed. */
  return failed;
}
