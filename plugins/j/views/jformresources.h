#pragma once
// The forms' pictures live in a static library; a module that links it must
// register them once, or the linker drops the unreferenced resource data.

namespace jforms {
void initResources();
}
