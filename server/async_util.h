#pragma once
// Running blocking work off the network threads and coming back to the caller's executor.
#include <utility>  // boost/asio/awaitable.hpp uses std::exchange without it
#include <boost/asio.hpp>

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

namespace pts {

namespace asio = boost::asio;

// g++ 12 destroys temporaries with destructors twice when they appear in a co_await
// expression, so these helpers take a pointer to a named job in the caller's frame.

// Runs *job on the pool and completes with its result (or rethrows its exception) on the
// awaiting coroutine's executor. *job must outlive the co_await.
template <class R>
asio::awaitable<R> RunOn(asio::thread_pool& pool, const std::function<R()>* job) {
  co_return co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(std::exception_ptr, R)>(
      [&pool, job](auto handler) {
        asio::post(pool, [handler = std::move(handler), job]() mutable {
          std::exception_ptr error;
          R result{};
          try {
            result = (*job)();
          } catch (...) {
            error = std::current_exception();
          }
          auto ex = asio::get_associated_executor(handler);
          asio::post(ex, [handler = std::move(handler), error, result = std::move(result)]() mutable {
            handler(error, std::move(result));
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
