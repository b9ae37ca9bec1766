// Applies a plan file to the devices on a link with the page's own plan modules, through a
// bridge that runs the command-line tool for each command (the page's bridge calls the same
// command handler). Run inside the namespace that holds the interface; prints one JSON report.
//   node plan_run.mjs --dcp <quillora-dcp> --iface <if> --plan <file> [--limit N] [--cancel-after N]
import { execFile } from 'node:child_process'
import { readFileSync } from 'node:fs'
import { parseArgs } from 'node:util'

import { createApplyRunner } from '../../web/src/plan/applyRunner.js'
import { checkPlan } from '../../web/src/plan/checkPlan.js'
import { matchPlan, planJob } from '../../web/src/plan/matchPlan.js'
import { parsePlan } from '../../web/src/plan/parsePlan.js'

const { values: options } = parseArgs({
  options: {
    dcp: { type: 'string' },
    iface: { type: 'string' },
    plan: { type: 'string' },
    limit: { type: 'string', default: '4' },
    'cancel-after': { type: 'string', default: '0' },
  },
})

// One command: resolves with the JSON answer (exit 0), rejects with the rejection (exit 1).
function command(name, args) {
  return new Promise((resolve, reject) => {
    execFile(options.dcp, [name, JSON.stringify(args)], { timeout: 30000 }, (error, stdout, stderr) => {
      if (!error) resolve(JSON.parse(stdout))
      else if (error.code === 1) reject(JSON.parse(stderr))
      else reject(new Error(`${name}: ${error.message}`))
    })
  })
}

const devices = await command('scan_devices', { interface: options.iface })
const parsed = parsePlan(readFileSync(options.plan, 'utf8'))
if (parsed.error) throw new Error(parsed.error)
const plan = checkPlan(parsed.rows)
if (plan.errorCount > 0) throw new Error(plan.messages.map((m) => m.text).join('\n'))
const { entries } = matchPlan(plan.rows, devices)

let inFlight = 0
let maxInFlight = 0
const cancelAfter = Number(options['cancel-after'])
const runner = createApplyRunner({
  limit: Number(options.limit),
  async send(args) {
    inFlight += 1
    maxInFlight = Math.max(maxInFlight, inFlight)
    try {
      return await command('set_name_and_ip_configuration', { interface: options.iface, ...args })
    } finally {
      inFlight -= 1
    }
  },
  onUpdate() {
    if (cancelAfter > 0 && runner.progress.done >= cancelAfter) runner.cancel()
  },
})

const jobs = entries.filter((entry) => entry.state === 'changed').map(planJob)
const started = performance.now()
await runner.run(jobs)
const seconds = (performance.now() - started) / 1000

console.log(
  JSON.stringify({
    scanned: devices.length,
    states: Object.fromEntries(entries.map((entry) => [entry.row.mac, entry.state])),
    results: Object.fromEntries(jobs.map((job) => [job.mac, runner.results.get(job.key)])),
    progress: { done: runner.progress.done, total: runner.progress.total },
    maxInFlight,
    seconds,
  }),
)
