// The failure types of the application: every failure is an exception carrying the user-facing
// message (UTF-8). The dispatch boundary (Application.h) catches them; one raised on another
// thread is carried with the step it belongs to and raised again on the GUI thread at that step.
#pragma once

#include <stdexcept>
#include <string>

namespace skarnel {

class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A property set out of its range ("Scrollbar property out of range").
class EInvalidOperation : public Exception {
    using Exception::Exception;
};
// Text that is not a number ("'%s' is not a valid integer value").
class EConvertError : public Exception {
    using Exception::Exception;
};
// libjpeg gave up ("JPEG error #%d").
class EJPEG : public Exception {
    using Exception::Exception;
};
// A file that cannot be opened ("Cannot open file %s").
class EFOpenError : public Exception {
    using Exception::Exception;
};
// A world's file past what the program takes of one (FileTooLargeMessage, Files.h): refused whole.
class EFileTooLarge : public EFOpenError {
    using EFOpenError::EFOpenError;
};
// A file that cannot be created ("Cannot create file %s").
class EFCreateError : public Exception {
    using Exception::Exception;
};
// A picture too large to hold ("Not enough memory for a picture of W × H pixels").
class EOutOfMemory : public Exception {
    using Exception::Exception;
};
// Work ended because its caller asked it to (the user ended the load): never shown.
class EAborted : public Exception {
    using Exception::Exception;
};
// A bitmap file whose contents are not a bitmap we can read.
class EInvalidGraphic : public Exception {
    using Exception::Exception;
};

} // namespace skarnel
