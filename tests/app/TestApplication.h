// The application object of the app tests: a QApplication with the assertion slot the
// program's application object provides.
#pragma once

#include <QApplication>

namespace pigmora::test {

class TestApplication : public QApplication {
    Q_OBJECT
public:
    TestApplication(int& argc, char** argv) : QApplication(argc, argv) {}

public slots:
    void KVAssertFailed(QString file, unsigned int line, QString function, void* result);
};

}  // namespace pigmora::test
