#pragma once

#include <QString>

// Makes the file at `path` append-only (`on`) or not again: it may then
// grow, but not be cut. Needs the right to (root) and a file system that
// has the attribute; false, with errno set, when it cannot.
bool setAppendOnly(const QString& path, bool on);
