/* The floor of finding a TV: a GSSDP resource browser (the GNOME stack's)
   on loopback for the TVs' remote-control target, which prints the first
   device it is told of and exits; 1 when none came within 5 s.
     gssdp_browser */
#include <libgssdp/gssdp.h>
#include <stdio.h>

static int found = 0;

static void Available(GSSDPResourceBrowser* browser, const char* usn, GList* locations,
                      gpointer loop) {
    (void)browser;
    printf("%s %s\n", usn, locations ? (const char*)locations->data : "");
    fflush(stdout);
    found = 1;
    g_main_loop_quit(loop);
}

static gboolean GiveUp(gpointer loop) {
    g_main_loop_quit(loop);
    return G_SOURCE_REMOVE;
}

int main(void) {
    GError* error = NULL;
    GSSDPClient* client = gssdp_client_new_full("lo", NULL, 0, GSSDP_UDA_VERSION_1_0, &error);
    if (!client) {
        fprintf(stderr, "gssdp: %s\n", error ? error->message : "no client");
        return 2;
    }
    GMainLoop* loop = g_main_loop_new(NULL, FALSE);
    GSSDPResourceBrowser* browser =
        gssdp_resource_browser_new(client, "urn:samsung.com:device:RemoteControlReceiver:1");
    gssdp_resource_browser_set_mx(browser, 1);
    g_signal_connect(browser, "resource-available", G_CALLBACK(Available), loop);
    gssdp_resource_browser_set_active(browser, TRUE);
    g_timeout_add(5000, GiveUp, loop);
    g_main_loop_run(loop);
    g_object_unref(browser);
    g_object_unref(client);
    g_main_loop_unref(loop);
    return found ? 0 : 1;
}
