#pragma once
// The seams of the program: small interfaces that a lower library calls and a
// higher one implements (the message dialog behind the application exception,
// the report engine behind the preview export...). Each interface has one slot
// here. The program's start-up connects the real objects in one place; until
// then, and in tests that connect nothing, a caller gets the interface's null
// object, which does nothing, gives the neutral answer and says so in the log.
//
// An interface I names its seam and its null object:
//   class IThing {
//    public:
//     static constexpr const char* kSeamName = "Thing";
//     class TNull;  // derived from IThing, defined after it
//     ...
//   };
// A test seam (one that exists so that tests can put in a fake) may name a
// default object TDefault instead, which does the real work.
// Callers write TSeam<IThing>::Get()->Method(...); the object stays alive for
// the call even when another thread replaces it meanwhile.

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace ulvek {

namespace seam_registry {
// One registered slot, type-erased: whether it holds a connected object, and
// an exchange of its object (for restoring all slots at once).
struct TSlotEntry {
  bool (*Connected)();
  std::shared_ptr<void> (*Current)();  // the connected object or nullptr
  std::shared_ptr<void> (*Exchange)(std::shared_ptr<void> object);
};
bool Register(const char* name, TSlotEntry entry);
}  // namespace seam_registry

template <class I>
class TSeamOverride;

template <class I>
class TSeam {
 public:
  // The connected object, or the interface's null (or default) object.
  static std::shared_ptr<I> Get() {
    (void)kRegistered;
    TSlot& slot = Slot();
    std::lock_guard g(slot.Mutex);
    if (slot.Object) return slot.Object;
    if (!slot.Null) {
      if constexpr (requires { typename I::TDefault; }) slot.Null = std::make_shared<typename I::TDefault>();
      else slot.Null = std::make_shared<typename I::TNull>();
    }
    return slot.Null;
  }
  // Connects an object (nullptr: back to the null object). The previous one
  // lives on while a caller still uses it.
  static void Connect(std::shared_ptr<I> object) { Exchange(std::move(object)); }
  static bool Connected() {
    (void)kRegistered;
    TSlot& slot = Slot();
    std::lock_guard g(slot.Mutex);
    return slot.Object != nullptr;
  }

 private:
  friend class TSeamOverride<I>;

  struct TSlot {
    std::mutex Mutex;
    std::shared_ptr<I> Object;
    std::shared_ptr<I> Null;
  };
  static TSlot& Slot() {
    static TSlot slot;
    return slot;
  }
  static std::shared_ptr<I> Exchange(std::shared_ptr<I> object) {
    (void)kRegistered;
    TSlot& slot = Slot();
    std::lock_guard g(slot.Mutex);
    std::swap(slot.Object, object);
    return object;
  }
  static std::shared_ptr<void> Current() {
    TSlot& slot = Slot();
    std::lock_guard g(slot.Mutex);
    return slot.Object;
  }
  static std::shared_ptr<void> ExchangeErased(std::shared_ptr<void> object) {
    return Exchange(std::static_pointer_cast<I>(std::move(object)));
  }
  // every seam the program uses is known from the start, connected or not
  static inline const bool kRegistered = seam_registry::Register(I::kSeamName, {&Connected, &Current, &ExchangeErased});
};

// Every seam of the program by name, with whether it is connected now.
std::map<std::string, bool> AllSeams();

}  // namespace ulvek
