// Boxed<T>: an optional value kept on the heap, for record fields that are
// large and usually absent (a page object's Name, dash pattern and colour
// attributes; a pattern's matrix and base colour). Absent, it costs one
// null pointer where std::optional<T> would cost the whole T; present, one
// allocation of T.
//
// It reads and assigns as std::optional<T> does: has_value, bool, *, ->,
// value, value_or, reset, emplace, = std::nullopt, = a T (or anything a T
// is made from), = a std::optional<T>, and == against another Boxed, a T,
// a std::optional<T> and std::nullopt. It converts to std::optional<T> (a
// copy), so functions taking `const std::optional<T>&` accept it. Copies
// are deep; a moved-from box is empty.
#pragma once

#include <concepts>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace ofd {

template <typename T>
class Boxed {
 public:
  using value_type = T;

  Boxed() noexcept = default;
  Boxed(std::nullopt_t) noexcept {}
  Boxed(const Boxed& other) : p_(other.p_ ? std::make_unique<T>(*other.p_) : nullptr) {}
  Boxed(Boxed&& other) noexcept = default;
  Boxed(const std::optional<T>& other) : p_(other ? std::make_unique<T>(*other) : nullptr) {}
  Boxed(std::optional<T>&& other)
      : p_(other ? std::make_unique<T>(std::move(*other)) : nullptr) {}
  template <typename U = T>
    requires(std::constructible_from<T, U &&> && !std::same_as<std::remove_cvref_t<U>, Boxed> &&
             !std::same_as<std::remove_cvref_t<U>, std::optional<T>> &&
             !std::same_as<std::remove_cvref_t<U>, std::nullopt_t> &&
             !std::same_as<std::remove_cvref_t<U>, std::in_place_t>)
  Boxed(U&& value) : p_(std::make_unique<T>(std::forward<U>(value))) {}
  template <typename... Args>
  explicit Boxed(std::in_place_t, Args&&... args)
      : p_(std::make_unique<T>(std::forward<Args>(args)...)) {}
  ~Boxed() = default;

  Boxed& operator=(const Boxed& other) {
    if (this != &other) assign_from(other.p_.get());
    return *this;
  }
  Boxed& operator=(Boxed&& other) noexcept = default;
  Boxed& operator=(std::nullopt_t) noexcept {
    p_.reset();
    return *this;
  }
  Boxed& operator=(const std::optional<T>& other) {
    assign_from(other ? &*other : nullptr);
    return *this;
  }
  Boxed& operator=(std::optional<T>&& other) {
    if (!other) {
      p_.reset();
    } else if (p_) {
      *p_ = std::move(*other);
    } else {
      p_ = std::make_unique<T>(std::move(*other));
    }
    return *this;
  }
  template <typename U = T>
    requires(std::constructible_from<T, U &&> && std::assignable_from<T&, U &&> &&
             !std::same_as<std::remove_cvref_t<U>, Boxed> &&
             !std::same_as<std::remove_cvref_t<U>, std::optional<T>> &&
             !std::same_as<std::remove_cvref_t<U>, std::nullopt_t>)
  Boxed& operator=(U&& value) {
    if (p_) {
      *p_ = std::forward<U>(value);
    } else {
      p_ = std::make_unique<T>(std::forward<U>(value));
    }
    return *this;
  }

  bool has_value() const noexcept { return p_ != nullptr; }
  explicit operator bool() const noexcept { return p_ != nullptr; }

  T& operator*() & { return *p_; }
  const T& operator*() const& { return *p_; }
  T&& operator*() && { return std::move(*p_); }
  T* operator->() { return p_.get(); }
  const T* operator->() const { return p_.get(); }

  T& value() & {
    if (!p_) throw std::bad_optional_access();
    return *p_;
  }
  const T& value() const& {
    if (!p_) throw std::bad_optional_access();
    return *p_;
  }
  template <typename U>
  T value_or(U&& fallback) const& {
    return p_ ? *p_ : static_cast<T>(std::forward<U>(fallback));
  }

  void reset() noexcept { p_.reset(); }
  template <typename... Args>
  T& emplace(Args&&... args) {
    p_ = std::make_unique<T>(std::forward<Args>(args)...);
    return *p_;
  }

  operator std::optional<T>() const& { return p_ ? std::optional<T>(*p_) : std::nullopt; }
  operator std::optional<T>() && {
    return p_ ? std::optional<T>(std::move(*p_)) : std::nullopt;
  }

  friend bool operator==(const Boxed& a, const Boxed& b) {
    if (!a.p_ || !b.p_) return !a.p_ && !b.p_;
    return *a.p_ == *b.p_;
  }
  friend bool operator==(const Boxed& a, std::nullopt_t) noexcept { return !a.p_; }
  friend bool operator==(const Boxed& a, const std::optional<T>& b) {
    if (!a.p_ || !b) return !a.p_ && !b;
    return *a.p_ == *b;
  }
  template <typename U>
    requires(!std::same_as<std::remove_cvref_t<U>, Boxed> &&
             !std::same_as<std::remove_cvref_t<U>, std::optional<T>> &&
             !std::same_as<std::remove_cvref_t<U>, std::nullopt_t> &&
             requires(const T& t, const U& u) {
               { t == u } -> std::convertible_to<bool>;
             })
  friend bool operator==(const Boxed& a, const U& b) {
    return a.p_ && *a.p_ == b;
  }

 private:
  void assign_from(const T* value) {
    if (!value) {
      p_.reset();
    } else if (p_) {
      *p_ = *value;
    } else {
      p_ = std::make_unique<T>(*value);
    }
  }

  std::unique_ptr<T> p_;
};

static_assert(sizeof(Boxed<int>) == sizeof(void*), "an absent boxed value costs one pointer");

}  // namespace ofd
