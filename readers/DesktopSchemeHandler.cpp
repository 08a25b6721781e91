#include "readers/DesktopSchemeHandler.h"

// Kept free of Qt headers: GIO's own headers use the word "signals".
#ifdef KESTREL_HAVE_GIO
#include <dlfcn.h>
#include <gio/gio.h>
#endif

namespace kestrel {

#ifdef KESTREL_HAVE_GIO

namespace {

// GIO is opened on the first start of a reader, not with the program: most runs never start
// one, and a resident program should not carry the library all day for it. GLib and GObject
// are linked; they come with the desktop's toolkit anyway.
struct Gio {
    decltype(&g_app_info_get_default_for_uri_scheme) defaultForScheme = nullptr;
    decltype(&g_app_launch_context_new) newContext = nullptr;
    decltype(&g_app_info_launch_uris) launch = nullptr;

    static const Gio* Get() {
        static const Gio gio = [] {
            Gio g;
            // Kept open for the rest of the run: the calls may leave threads and types behind.
            void* lib = dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
            if (!lib) return g;
            g.defaultForScheme = reinterpret_cast<decltype(g.defaultForScheme)>(
                dlsym(lib, "g_app_info_get_default_for_uri_scheme"));
            g.newContext =
                reinterpret_cast<decltype(g.newContext)>(dlsym(lib, "g_app_launch_context_new"));
            g.launch = reinterpret_cast<decltype(g.launch)>(dlsym(lib, "g_app_info_launch_uris"));
            return g;
        }();
        return gio.defaultForScheme && gio.newContext && gio.launch ? &gio : nullptr;
    }
};

GAppInfo* FirstHandler(const Gio& gio, const std::vector<std::string>& schemes) {
    for (const std::string& scheme : schemes)
        if (GAppInfo* app = gio.defaultForScheme(scheme.c_str())) return app;
    return nullptr;
}

}  // namespace

bool DesktopSchemeHandler::Start(const std::vector<std::string>& schemes,
                                 const std::string& urlUtf8) {
    const Gio* gio = Gio::Get();
    if (!gio) return false;
    GAppInfo* app = FirstHandler(*gio, schemes);
    if (!app) return false;
    GList* uris = nullptr;
    if (!urlUtf8.empty()) uris = g_list_append(uris, const_cast<char*>(urlUtf8.c_str()));
    GAppLaunchContext* context = gio->newContext();
    GError* error = nullptr;
    // A missing program is found here already: GIO skips entries whose Exec it cannot find,
    // and reports a program that fails to execute.
    const bool started = gio->launch(app, uris, context, &error);
    if (error) g_error_free(error);
    g_object_unref(context);
    g_list_free(uris);
    g_object_unref(app);
    return started;
}

#else

bool DesktopSchemeHandler::Start(const std::vector<std::string>&, const std::string&) {
    return false;
}

#endif

}  // namespace kestrel
