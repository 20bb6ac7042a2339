// The preview's failure as the user reads it: a translated message made from a render result
// code (-1 a general error, -108 out of memory; any other code gives an empty message). Cheap
// to copy (the copy shares the text), so it travels by value through signals and queued calls.
#pragma once

#include <QMetaType>
#include <QString>
#include <exception>

#include "image/KVResult.h"

namespace pigmora {

class PreviewErrorException : public std::exception {
public:
    PreviewErrorException() = default;
    explicit PreviewErrorException(KVResult code);
    PreviewErrorException(const PreviewErrorException&) = default;
    PreviewErrorException& operator=(const PreviewErrorException&) = default;
    ~PreviewErrorException() override;

    const QString& Message() const { return message_; }

private:
    QString message_;
};

}  // namespace pigmora

Q_DECLARE_METATYPE(pigmora::PreviewErrorException)
