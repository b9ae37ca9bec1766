/*
 * Runs the context builder on a thread with its own stack size and brings the result, or the
 * exception it threw, back through a job on the caller's stack. The caller joins the thread before
 * it reads the outcome, so the job needs no lock.
 */
#include "context_thread.h"

#include <pthread.h>

#include <exception>
#include <optional>

namespace qlr {
namespace {

struct ContextJob {
    const ContextBuilder& builder;
    std::optional<ContextOutcome> outcome;
};

void* build_context(void* job_pointer) {
    auto& job = *static_cast<ContextJob*>(job_pointer);
    pthread_setname_np(pthread_self(), "create-context");
    // An exception that left the thread's start function would end the process, so it is turned
    // into an outcome here.
    try {
        job.outcome.emplace(job.builder());
    } catch (const std::exception& e) {
        job.outcome.emplace(ContextBuilderFailed{e.what()});
    } catch (...) {
        job.outcome.emplace(ContextBuilderFailed{"unknown error"});
    }
    return nullptr;
}

}  // namespace

ContextOutcome build_context_on_large_stack(const ContextBuilder& builder) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    int error = pthread_attr_setstacksize(&attributes, context_thread_stack_size);
    ContextJob job{builder, std::nullopt};
    pthread_t thread;
    if (error == 0) {
        error = pthread_create(&thread, &attributes, build_context, &job);
    }
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        return ContextThreadNotStarted{error};
    }
    pthread_join(thread, nullptr);
    return std::move(*job.outcome);
}

}  // namespace qlr
