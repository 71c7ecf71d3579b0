#include "bench/xsync.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

void SyncWithX() {
    const auto* x = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x)
        return;
    xcb_connection_t* connection = x->connection();
    // Any request with a reply will do: the server answers in order.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}
