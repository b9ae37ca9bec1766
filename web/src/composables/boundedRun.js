// Works through a queue with at most `limit` calls in flight; once `stopped()` holds nothing new
// starts, and the calls in flight finish.
export async function runBounded(queue, limit, work, stopped) {
  const worker = async () => {
    while (!stopped() && queue.length > 0) await work(queue.shift())
  }
  await Promise.all(Array.from({ length: Math.min(limit, queue.length) }, worker))
}
