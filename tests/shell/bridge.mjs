// Calls into the page of a driven window.

// A bridge call as the page makes it: {resolved, value} or {resolved: false, message}.
export function bridge(driver, cmd, args = {}) {
  return driver.executeAsyncScript(
    `const [cmd, args, done] = arguments;
     window.webkit.messageHandlers.bridge.postMessage({ cmd, args }).then(
       (value) => done({ resolved: true, value }),
       (error) => done({ resolved: false, message: error.message }))`,
    cmd,
    args,
  )
}

// Runs an async function body in the page and gives its result.
export function inPage(driver, body, ...args) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     (async (...args) => { ${body} })(...Array.from(arguments).slice(0, -1))
       .then(done, (error) => done({ pageError: String(error) }))`,
    ...args,
  )
}
