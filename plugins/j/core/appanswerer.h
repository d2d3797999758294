#pragma once
// Where a test keeps the answerer that stands in for one of the plug-in's
// dialogs: on the application object, so that the plug-in library and the
// code that loads it, each with its own copy of this code, see the same one.

#include <QCoreApplication>
#include <QVariant>

template <class Answerer> Answerer appAnswerer(const char* property) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return nullptr;
    return reinterpret_cast<Answerer>(app->property(property).value<quintptr>());
}

template <class Answerer> void setAppAnswerer(const char* property, Answerer answerer) {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->setProperty(property, QVariant::fromValue(reinterpret_cast<quintptr>(answerer)));
}
