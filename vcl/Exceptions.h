#pragma once
// The failure family of the component layer. Every failure that a user may see travels as one of
// these, carrying its exact message; the application's exception display shows it.
#include <exception>
#include <string>

namespace vcl {

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const std::string& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// Text that does not read as a whole number.
class EConvertError : public Exception {
    using Exception::Exception;
};
// A list read at an index outside it.
class EListError : public Exception {
    using Exception::Exception;
};
// The settings store refused a read or a write.
class ERegistryException : public Exception {
    using Exception::Exception;
};
// A picture whose kind is unknown or whose data is broken.
class EInvalidGraphic : public Exception {
    using Exception::Exception;
};
// A file that cannot be opened.
class EFOpenError : public Exception {
    using Exception::Exception;
};
// The JPEG decoder gave up.
class EJPEG : public Exception {
    using Exception::Exception;
};
// A folder that cannot be entered or listed.
class EInOutError : public Exception {
    using Exception::Exception;
};

} // namespace vcl
