// Lazy<T>: a value stored as the record found it and read on first use.
//
// A page's /Annots and each entry of a resource dictionary's font map are
// kept raw (a Reference or an inline value, never resolved when the record
// is read) and loaded once by the code that needs them. Loading is
// read_maybe_ref on a copy of the raw value:
//   - a Reference is fetched through the typed fetch (indirect form);
//   - anything else is read with the given reader (direct form);
//   - a success is kept and handed to every later load; a failure is
//     returned and keeps nothing, so the next load tries again.
// Loads of one value run one at a time; concurrent loads wait for the one
// running. A load asked for again by the thread already running it (a
// value whose reading needs itself) fails with Other "Recursive reference"
// instead of waiting for itself.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "pdf/core/error.h"
#include "pdf/core/primitive.h"
#include "pdf/object/read_handle.h"
#include "pdf/object/record.h"
#include "pdf/object/resolver.h"

namespace ofd::pdf {

template <class T>
class Lazy {
 public:
  Lazy() : cell_(std::make_shared<Cell>()) {}
  explicit Lazy(Primitive raw) : raw_(std::move(raw)), cell_(std::make_shared<Cell>()) {}

  // The value exactly as the record found it.
  const Primitive& raw() const { return raw_; }
  bool is_loaded() const {
    std::lock_guard lock(cell_->mutex);
    return cell_->loaded.has_value();
  }

  // The value, loaded with `read` for a value given in place.
  template <ValueReader<T> Read>
  PdfResult<MaybeRef<T>> load(ObjectResolver& resolver) const {
    Cell& c = *cell_;
    std::unique_lock lock(c.mutex);
    const auto self = std::this_thread::get_id();
    if (c.loading && *c.loading == self) return pdf_fail(PdfReadError::Other{"Recursive reference"});
    c.done.wait(lock, [&] { return !c.loading.has_value(); });
    if (c.loaded) return *c.loaded;
    c.loading = self;
    lock.unlock();
    auto result = read_maybe_ref<T, Read>(Primitive(raw_), resolver);
    lock.lock();
    c.loading.reset();
    if (result) c.loaded = *result;
    c.done.notify_all();
    return result;
  }

 private:
  struct Cell {
    mutable std::mutex mutex;
    std::condition_variable done;
    std::optional<std::thread::id> loading;
    std::optional<MaybeRef<T>> loaded;
  };

  Primitive raw_;
  // Shared so a record holding the value can be moved; the cell is never
  // handed to two different raw values.
  std::shared_ptr<Cell> cell_;
};

// The raw value kept unread (the font map's value reader).
template <class T>
PdfResult<Lazy<T>> read_lazy(Primitive value, ObjectResolver&) {
  return Lazy<T>(std::move(value));
}

}  // namespace ofd::pdf
