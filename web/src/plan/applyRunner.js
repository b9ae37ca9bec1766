// Applies a list of combined Sets, a few at a time: each device keeps its whole answer window
// however many others are being written. Plain JavaScript (no Vue), so that it runs under Node
// against the command-line tool as well as in the page.
import { SET_REJECTED, SET_SUCCESS } from '../verdicts.js'
import { createCallSlots } from './callSlots.js'

export { SET_REJECTED, SET_SUCCESS }
export const DEFAULT_LIMIT = 4

// `send(args)` resolves with the command's verdict text or rejects; `onUpdate()` is called
// after every change of state. Jobs: { key, mac, name, ip, netmask, gateway }. `slots` are the
// places for calls in flight, which other calls on the link (flashes) may share.
export function createApplyRunner({ send, limit = DEFAULT_LIMIT, slots = createCallSlots(limit), onUpdate = () => {} }) {
  const results = new Map()
  const inFlight = new Map()
  // Retries waiting for a place or in flight.
  const retrying = new Set()
  const progress = { done: 0, total: 0, current: null }
  let queue = []
  let running = false
  let cancelled = false

  function setResult(key, result) {
    results.set(key, result)
  }

  function current() {
    let last = null
    for (const job of inFlight.values()) last = job
    return last
  }

  async function runOne(job) {
    inFlight.set(job.key, job)
    setResult(job.key, { status: 'sending', verdict: '', ok: false })
    progress.current = current()
    onUpdate()
    let verdict
    try {
      verdict = String(
        await send({ mac: job.mac, name: job.name, ip: job.ip, netmask: job.netmask, gateway: job.gateway }),
      )
    } catch {
      verdict = SET_REJECTED
    }
    inFlight.delete(job.key)
    setResult(job.key, { status: 'done', verdict, ok: verdict === SET_SUCCESS })
    progress.current = current()
    return verdict
  }

  async function worker() {
    while (!cancelled && queue.length > 0) {
      await slots.acquire()
      const job = cancelled ? undefined : queue.shift()
      try {
        if (job) await runOne(job)
      } finally {
        slots.release()
      }
      if (!job) return
      progress.done += 1
      onUpdate()
    }
  }

  return {
    results,
    progress,
    get running() {
      return running
    },
    get cancelled() {
      return cancelled
    },

    // Resolves when every job has its verdict, or, after cancel(), when those in flight have.
    // `fresh: false` keeps the results of earlier runs (the rows not sent after a Cancel).
    async run(jobs, { fresh = true } = {}) {
      if (running) throw new Error('a run is already going on')
      running = true
      cancelled = false
      queue = jobs.slice()
      if (fresh) results.clear()
      for (const job of jobs) setResult(job.key, { status: 'waiting', verdict: '', ok: false })
      Object.assign(progress, { done: 0, total: jobs.length, current: null })
      onUpdate()
      await Promise.all(Array.from({ length: Math.min(limit, jobs.length) }, worker))
      for (const job of queue) setResult(job.key, { status: 'not-sent', verdict: '', ok: false })
      queue = []
      running = false
      progress.current = null
      onUpdate()
    },

    // No new request is sent; those in flight finish and report.
    cancel() {
      if (!running || cancelled) return
      cancelled = true
      onUpdate()
    },

    // Sends one device's Set again once the run is over. A retry that finds every place taken
    // shows "waiting" until one is free; one already asked for is not asked again.
    async retry(job) {
      if (running || retrying.has(job.key)) return undefined
      retrying.add(job.key)
      setResult(job.key, { status: 'waiting', verdict: '', ok: false })
      onUpdate()
      try {
        const verdict = await slots.run(() => runOne(job))
        onUpdate()
        return verdict
      } finally {
        retrying.delete(job.key)
      }
    },
  }
}
