/*
 * Picks the user's text for a render result code when the exception is built; the translation is
 * looked up there and then, so an object made before a language change keeps its old wording.
 */
#include "ui/preview/PreviewErrorException.h"

#include <QCoreApplication>

namespace pigmora {

PreviewErrorException::PreviewErrorException(KVResult code) {
    if (code.Code() == KVResult::Error) {
        message_ = QCoreApplication::translate(
            "PreviewErrorException",
            "A general error occurred during previewing.  Restarting the application may fix "
            "the problem.");
    } else if (code.Code() == KVResult::OutOfMemory) {
        message_ = QCoreApplication::translate(
            "PreviewErrorException",
            "The filter ran out of available memory while rendering the preview image.");
    }
}

PreviewErrorException::~PreviewErrorException() = default;

}  // namespace pigmora
