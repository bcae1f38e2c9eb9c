#pragma once

#include <stdexcept>
#include <string>

// Thrown when waiting for Steam to finish unsubscriptions takes too long. Carries
// only the message its thrower gives (empty by default).
class TimeoutException : public std::runtime_error {
 public:
  TimeoutException() : std::runtime_error(std::string()) {}
  using std::runtime_error::runtime_error;
};
