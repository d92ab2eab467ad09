#pragma once

#include <stdexcept>

// A failed store operation: a key that cannot be opened, a value that is missing or of the
// wrong type, a file that cannot be written. what() is a sentence fit for a message box.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
