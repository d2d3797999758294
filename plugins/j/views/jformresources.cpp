/*
 * Registers resource j through a global function, since Q_INIT_RESOURCE cannot be used inside a
 * namespace.
 */
#include "jformresources.h"

#include <QtGlobal>

static void registerJResources() {
    Q_INIT_RESOURCE(j);
}

namespace jforms {
void initResources() {
    registerJResources();
}
} // namespace jforms
