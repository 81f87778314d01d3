#pragma once
// Fills a table of function pointers from a library loaded at run time (SDL_mixer,
// libcurl): lookup(name) gives a symbol's address or null. Each missing name is noted, the
// first one in error(), and ok() is false from then on.
#include <string>
#include <utility>

namespace pt {

template <class Lookup>
class SymbolTable {
 public:
  SymbolTable(Lookup lookup, std::string library) : lookup_(std::move(lookup)), library_(std::move(library)) {}

  template <class Fn>
  SymbolTable& operator()(const char* name, Fn*& out) {
    out = reinterpret_cast<Fn*>(lookup_(name));
    if (!out && ok_) {
      ok_ = false;
      error_ = std::string("no ") + name + " in " + library_;
    }
    return *this;
  }
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }

 private:
  Lookup lookup_;
  std::string library_;
  bool ok_ = true;
  std::string error_;
};

}  // namespace pt
