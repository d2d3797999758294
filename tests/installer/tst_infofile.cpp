#include "testmain.h"
#include <QtTest>
class Placeholder : public QObject { Q_OBJECT };
PELVORA_TEST_MAIN_CORE(Placeholder)
#include "tst_infofile.moc"
