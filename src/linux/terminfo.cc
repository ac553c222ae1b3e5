#include <dlfcn.h>

#include <holtrane/linux/terminfo.h>

namespace holtrane {
namespace {

// The calls of the terminfo library used here, as X/Open Curses declares
// them; a terminal's entry (TERMINAL) is opaque.
struct Library {
  int (*setupterm)(const char*, int, int*) = nullptr;
  void* (*set_curterm)(void*) = nullptr;
  int (*del_curterm)(void*) = nullptr;
  char* (*tigetstr)(const char*) = nullptr;
  int (*tigetnum)(const char*) = nullptr;
  int (*tigetflag)(const char*) = nullptr;
  char* (*tiparm)(const char*, ...) = nullptr;
  int (*tputs)(const char*, int, int (*)(int)) = nullptr;
  std::string error;  // why it could not be loaded, "" when it was
};

template <typename Function>
bool Find(void* handle, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(handle, name));
  return function != nullptr;
}

// Loaded once, the first time it is needed, and kept for the rest of the
// run. VENDLE_TERMINFO_LIBRARY is the soname of the library the build found.
const Library& TheLibrary() {
  static const Library library = [] {
    Library loaded;
    void* handle = dlopen(VENDLE_TERMINFO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      loaded.error = dlerror();
      return loaded;
    }
    if (!Find(handle, "setupterm", loaded.setupterm) ||
        !Find(handle, "set_curterm", loaded.set_curterm) ||
        !Find(handle, "del_curterm", loaded.del_curterm) ||
        !Find(handle, "tigetstr", loaded.tigetstr) || !Find(handle, "tigetnum", loaded.tigetnum) ||
        !Find(handle, "tigetflag", loaded.tigetflag) || !Find(handle, "tiparm", loaded.tiparm) ||
        !Find(handle, "tputs", loaded.tputs)) {
      loaded.error = dlerror();
    }
    return loaded;
  }();
  return library;
}

// Where tputs puts its characters; the console runs on one thread.
std::string* put_target = nullptr;

int PutCharacter(int c) {
  put_target->push_back(static_cast<char>(c));
  return c;
}

}  // namespace

std::unique_ptr<Terminfo> Terminfo::Load(const std::string& term, int fd, std::string& reason) {
  const Library& library = TheLibrary();
  if (!library.error.empty()) {
    reason = "cannot load the terminal database: " + library.error;
    return nullptr;
  }
  // The entry becomes the library's current one; the one current before
  // (another terminal's) stays current.
  void* before = library.set_curterm(nullptr);
  int error = 0;
  if (library.setupterm(term.c_str(), fd, &error) != 0) {
    library.set_curterm(before);
    reason = "unknown terminal type " + term;
    return nullptr;
  }
  void* entry = library.set_curterm(before);
  return std::unique_ptr<Terminfo>(new Terminfo(entry));
}

Terminfo::~Terminfo() {
  const Library& library = TheLibrary();
  void* current = library.set_curterm(entry_);
  library.del_curterm(entry_);
  if (current != entry_) library.set_curterm(current);
}

void Terminfo::Select() const { TheLibrary().set_curterm(entry_); }

std::string Terminfo::String(const char* name) const {
  Select();
  const char* value = TheLibrary().tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return "";
  return value;
}

int Terminfo::Number(const char* name) const {
  Select();
  const int value = TheLibrary().tigetnum(name);
  return value < 0 ? -1 : value;
}

bool Terminfo::Flag(const char* name) const {
  Select();
  return TheLibrary().tigetflag(name) > 0;
}

void Terminfo::Put(const std::string& capability, std::string& out) const {
  if (capability.empty()) return;
  Select();
  put_target = &out;
  TheLibrary().tputs(capability.c_str(), 1, PutCharacter);
  put_target = nullptr;
}

void Terminfo::PutFormatted(const std::string& capability, std::string& out, int first,
                            int second) const {
  if (capability.empty()) return;
  Select();
  const char* formatted = TheLibrary().tiparm(capability.c_str(), first, second);
  if (formatted != nullptr) Put(formatted, out);
}

}  // namespace holtrane
