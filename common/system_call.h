// The one seam for faults: each call that the programs make on the operating system and that a
// test may need to fail or pause is a system_call, an object called like the function it stands
// for. It calls the real function until a test replaces it, at run time, with one of its own.
#ifndef COMMON_SYSTEM_CALL_H
#define COMMON_SYSTEM_CALL_H

namespace common {

template <class Signature>
class system_call;

template <class Result, class... Arguments>
class system_call<Result(Arguments...)> {
 public:
  using function = Result (*)(Arguments...);

  // Constant-initialised: a call is ready before any code runs.
  constexpr explicit system_call(function real_function) noexcept
      : real_(real_function), current_(real_function) {}

  Result operator()(Arguments... arguments) const { return current_(arguments...); }

  // The real function, for a replacement that wraps it.
  function real() const { return real_; }

  // Sends every later call to replacement; nullptr puts the real function back. Tests only, and
  // before the calls concerned start on another thread: the pointer is not synchronised.
  void replace(function replacement) { current_ = replacement != nullptr ? replacement : real_; }

 private:
  function real_;
  function current_;
};

// Replaces a system call with a test's function for as long as it lives.
template <class Signature>
class replaced_call {
 public:
  replaced_call(system_call<Signature>& call, typename system_call<Signature>::function replacement)
      : call_(call) {
    call_.replace(replacement);
  }
  ~replaced_call() { call_.replace(nullptr); }
  replaced_call(const replaced_call&) = delete;
  replaced_call& operator=(const replaced_call&) = delete;

 private:
  system_call<Signature>& call_;
};

}  // namespace common

#endif
