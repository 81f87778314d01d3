#pragma once
// Running blocking work off the network threads and coming back to the caller's executor.
#include <utility>  // boost/asio/awaitable.hpp uses std::exchange without it
#include <boost/asio.hpp>

#include <atomic>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace pts {

namespace asio = boost::asio;

// g++ 12 destroys temporaries with destructors twice when they appear in a co_await
// expression, so these helpers take a pointer to a named job in the caller's frame.

// Runs job, catching what it throws: its result, or its exception and R{}.
template <class R>
std::pair<std::exception_ptr, R> Caught(const std::function<R()>& job) {
  try {
    return {nullptr, job()};
  } catch (...) {
    return {std::current_exception(), R{}};
  }
}

// Runs *job on the pool and completes with its result (or rethrows its exception) on the
// awaiting coroutine's executor. *job must outlive the co_await.
template <class R>
asio::awaitable<R> RunOn(asio::thread_pool& pool, const std::function<R()>* job) {
  co_return co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(std::exception_ptr, R)>(
      [&pool, job](auto handler) {
        asio::post(pool, [handler = std::move(handler), job]() mutable {
          std::pair<std::exception_ptr, R> caught = Caught(*job);
          auto ex = asio::get_associated_executor(handler);
          asio::post(ex, [handler = std::move(handler), error = caught.first, result = std::move(caught.second)]() mutable {
            handler(error, std::move(result));
          });
        });
      },
      asio::use_awaitable);
}

// Runs *job on the pool like RunOn, but completes with std::runtime_error("timed out") when
// it takes longer than limit; the job then goes on running and its result is dropped, so it
// must own everything it touches (hence the shared pointer, which the pool keeps a copy of).
template <class R>
asio::awaitable<R> RunOnWithin(asio::thread_pool& pool, const std::shared_ptr<const std::function<R()>>* shared,
                               std::chrono::milliseconds limit) {
  co_return co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(std::exception_ptr, R)>(
      [&pool, shared, limit](auto handler) {
        // Copied here, not captured: the initiation is a temporary in the co_await above.
        std::shared_ptr<const std::function<R()>> job = *shared;
        using Handler = decltype(handler);
        using Executor = decltype(asio::get_associated_executor(handler));
        Executor ex = asio::get_associated_executor(handler);
        struct State {
          explicit State(Handler h, Executor e) : handler(std::move(h)), timer(e) {}
          std::atomic<bool> done{false};
          Handler handler;
          asio::steady_timer timer;
        };
        auto state = std::make_shared<State>(std::move(handler), ex);
        state->timer.expires_after(limit);
        state->timer.async_wait([state](const boost::system::error_code& ec) {
          if (ec || state->done.exchange(true)) return;
          state->handler(std::make_exception_ptr(std::runtime_error("timed out")), R{});
        });
        asio::post(pool, [state, job, ex]() mutable {
          std::pair<std::exception_ptr, R> caught = Caught(*job);
          // The state (and its timer) is let go on the caller's executor, never on the pool.
          asio::post(ex, [state = std::move(state), error = caught.first, result = std::move(caught.second)]() mutable {
            if (state->done.exchange(true)) return;
            state->timer.cancel();
            state->handler(error, std::move(result));
          });
        });
      },
      asio::use_awaitable);
}

// A one-shot callback that resumes the coroutine awaiting it with a value of type R.
template <class R>
using Resume = std::function<void(std::exception_ptr, R)>;

// Hands the coroutine's continuation to *start as a copyable callback, to be called once
// from any thread.
template <class R>
asio::awaitable<R> AwaitCallback(const std::function<void(Resume<R>)>* start) {
  co_return co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(std::exception_ptr, R)>(
      [start](auto handler) {
        auto ex = asio::get_associated_executor(handler);
        auto shared = std::make_shared<decltype(handler)>(std::move(handler));
        (*start)(Resume<R>([shared, ex](std::exception_ptr e, R r) {
          asio::post(ex, [shared, e, r = std::move(r)]() mutable { (*shared)(e, std::move(r)); });
        }));
      },
      asio::use_awaitable);
}

}  // namespace pts
