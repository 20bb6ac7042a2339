// The application object of the app tests: the product's QApplication (names, search paths,
// style sheet, translations) with the assertion slot the program's application object
// provides. main() points the user's folders and preferences at a temporary folder first.
#pragma once

#include "app/BaseGraphicsApplication.h"

namespace pigmora::test {

class TestApplication : public BaseGraphicsApplication {
    Q_OBJECT
public:
    TestApplication(int& argc, char** argv) : BaseGraphicsApplication(argc, argv) {}

public slots:
    void KVAssertFailed(QString file, unsigned int line, QString function, void* result);
};

}  // namespace pigmora::test
