/*
 * Asks the X server over a separate xcb connection how windows are stacked, where they lie and
 * which one has the keyboard. The public queries first climb from the given window to the child of
 * the root that contains it, because stacking order and screen position are read from the root's
 * children. Each request waits for its own reply, so a window may vanish between two of them, and
 * a missing reply counts as "no". Without a connection the queries return false, -1 or an empty
 * rectangle.
 */
#include "xserver.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

// Every reply is the caller's to free.
template <typename Reply> using Owned = std::unique_ptr<Reply, decltype(&std::free)>;
// A null reply, as for a window that is gone, becomes an empty pointer that the callers test.
template <typename Reply> Owned<Reply> own(Reply* reply) {
    return Owned<Reply>(reply, &std::free);
}

} // namespace

XServer::XServer() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    // xcb_connect() returns an object even when it fails, and that object must be released with
    // xcb_disconnect() too.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    connection = c;
    root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

XServer::~XServer() {
    if (connection) xcb_disconnect(connection);
}

// Gives 0 for the root itself, for 0 and for a window that no longer exists.
quint32 XServer::topLevelOf(quint32 window) {
    while (window != 0 && window != root) {
        auto tree = own(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
        if (!tree) return 0;
        if (tree->parent == root) return window;
        window = tree->parent;
    }
    return 0;
}

QRect XServer::geometryOf(quint32 window) {
    auto geometry = own(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    if (!geometry) return QRect();
    const int border = geometry->border_width;
    // The server's width leaves out the border: 100 with a border of 2 becomes 104. The position
    // is relative to the parent, so it is a screen position only for top-level windows.
    return QRect(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border);
}

bool XServer::shows(quint32 window) {
    auto attributes = own(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
    // An input-only window, such as a window manager's, shows nothing.
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
           attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
}

bool XServer::uncovered(quint32 window) {
    if (!connection) return false;
    const quint32 topLevel = topLevelOf(window);
    auto tree = own(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
    if (!topLevel || !tree || !shows(topLevel)) return false;
    // The root's children come from the bottom of the stack to its top.
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    int at = 0;
    while (at < count && children[at] != topLevel)
        ++at;
    // The window can have left the list since topLevelOf() looked.
    if (at == count) return false;
    const QRect area = geometryOf(topLevel);
    for (int above = at + 1; above < count; ++above)
        if (shows(children[above]) && geometryOf(children[above]).intersects(area)) return false;
    return true;
}

int XServer::withKeyboard(const QList<quint32>& windows) {
    if (!connection) return -1;
    auto focus = own(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT) return -1;
    const quint32 holder = topLevelOf(focus->focus);
    // holder 0 must not match, since topLevelOf() also gives 0 for windows that are gone.
    for (int at = 0; at < windows.size(); ++at)
        if (holder != 0 && topLevelOf(windows[at]) == holder) return at;
    return -1;
}

QRect XServer::frameOf(quint32 window) {
    if (!connection) return QRect();
    const quint32 topLevel = topLevelOf(window);
    return topLevel ? geometryOf(topLevel) : QRect();
}

void XServer::giveKeyboard(quint32 window) {
    if (!connection) return;
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    // No reply is awaited here, so the request would otherwise stay in xcb's buffer.
    xcb_flush(connection);
}
