// Places for calls in flight to devices on one link, shared by a plan's Sets, its retries and
// its flashes: a call that finds every place taken waits its turn, first come first served.
// Plain JavaScript, so that it runs under Node as well as in the page.

export function createCallSlots(limit) {
  let busy = 0
  const waiting = []

  function release() {
    const next = waiting.shift()
    if (next) next()
    else busy -= 1
  }

  return {
    get busy() {
      return busy
    },
    // Resolves once a place is free; the caller gives it back with release().
    acquire() {
      if (busy < limit) {
        busy += 1
        return Promise.resolve()
      }
      return new Promise((resolve) => waiting.push(resolve))
    },
    release,
    // Runs `call` in a place of its own.
    async run(call) {
      await this.acquire()
      try {
        return await call()
      } finally {
        release()
      }
    },
  }
}
