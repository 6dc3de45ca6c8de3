// A small client of the DevTools protocol for headless Chromium: starts the
// browser with its own throw-away profile, opens a page and sends commands
// over Node's built-in WebSocket (node --experimental-websocket).
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

export const CHROMIUM = process.env.CHROMIUM || "/usr/bin/chromium";

// WebGL2 renders headless only through ANGLE on SwiftShader.
const FLAGS = [
  "--headless=new", "--no-sandbox", "--use-gl=angle", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
  "--no-first-run", "--no-default-browser-check", "--disable-extensions", "--disable-background-networking",
  "--disable-component-update", "--disable-sync", "--mute-audio", "--remote-debugging-port=0",
  // Frames keep coming although nobody looks at the page.
  "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
  "--disable-backgrounding-occluded-windows",
];

function withTimeout(promise, ms, what) {
  let timer;
  return Promise.race([
    promise,
    new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(`timed out after ${ms} ms: ${what}`)), ms); }),
  ]).finally(() => clearTimeout(timer));
}

export class Browser {
  static async launch({ extraFlags = [], timeoutMs = 120000 } = {}) {
    if (typeof WebSocket === "undefined") throw new Error("run node with --experimental-websocket");
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), "borer-chromium-"));
    const child = spawn(CHROMIUM, [...FLAGS, ...extraFlags, `--user-data-dir=${profile}`, "about:blank"],
                        { stdio: ["ignore", "ignore", "pipe"] });
    let log = "";
    const endpoint = await withTimeout(new Promise((resolve, reject) => {
      child.stderr.on("data", (d) => {
        log += d;
        const m = /DevTools listening on (ws:\/\/\S+)/.exec(log);
        if (m) resolve(m[1]);
      });
      child.once("exit", (code) => reject(new Error(`chromium exited (${code}) before listening:\n${log}`)));
      child.once("error", reject);
    }), timeoutMs, "chromium's DevTools endpoint");
    const b = new Browser(child, profile);
    await b.connect(endpoint);
    return b;
  }

  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.nextId = 1;
    this.waiting = new Map();
    this.listeners = [];
  }

  connect(endpoint) {
    this.ws = new WebSocket(endpoint);
    this.ws.onmessage = (event) => {
      const msg = JSON.parse(event.data);
      if (msg.id && this.waiting.has(msg.id)) {
        const { resolve, reject, method } = this.waiting.get(msg.id);
        this.waiting.delete(msg.id);
        if (msg.error) reject(new Error(`${method}: ${msg.error.message}`));
        else resolve(msg.result);
      } else if (msg.method) {
        for (const l of this.listeners) l(msg);
      }
    };
    return new Promise((resolve, reject) => {
      this.ws.onopen = resolve;
      this.ws.onerror = () => reject(new Error(`cannot connect to ${endpoint}`));
    });
  }

  send(method, params = {}, sessionId = undefined, timeoutMs = 300000) {
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    const reply = new Promise((resolve, reject) => this.waiting.set(id, { resolve, reject, method }));
    this.ws.send(JSON.stringify(message));
    return withTimeout(reply, timeoutMs, method);
  }

  async newPage() {
    const { targetId } = await this.send("Target.createTarget", { url: "about:blank" });
    const { sessionId } = await this.send("Target.attachToTarget", { targetId, flatten: true });
    return new Page(this, sessionId);
  }

  async close() {
    try { await this.send("Browser.close", {}, undefined, 5000); } catch { /* it may be gone already */ }
    await withTimeout(new Promise((r) => (this.child.exitCode !== null ? r() : this.child.once("exit", r))), 10000,
                      "chromium to exit").catch(() => this.child.kill("SIGKILL"));
    try { this.ws.close(); } catch { /* closed */ }
    fs.rmSync(this.profile, { recursive: true, force: true });
  }
}

export class Page {
  constructor(browser, sessionId) {
    this.browser = browser;
    this.sessionId = sessionId;
    this.console = [];
    browser.listeners.push((msg) => {
      if (msg.sessionId !== sessionId) return;
      if (msg.method === "Runtime.consoleAPICalled")
        this.console.push(msg.params.args.map((a) => a.value ?? a.description ?? "").join(" "));
      if (msg.method === "Runtime.exceptionThrown")
        this.console.push("exception: " + (msg.params.exceptionDetails.exception?.description ?? msg.params.exceptionDetails.text));
    });
  }

  send(method, params = {}, timeoutMs) { return this.browser.send(method, params, this.sessionId, timeoutMs); }

  /// Evaluates `expression` in the page and returns its value (promises awaited).
  async evaluate(expression) {
    const r = await this.send("Runtime.evaluate", { expression, returnByValue: true, awaitPromise: true });
    if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.exception?.description ?? r.exceptionDetails.text}`);
    return r.result.value;
  }

  /// Polls `expression` until it is truthy; its value, or an error after `timeoutMs`.
  async waitFor(expression, timeoutMs, what = expression) {
    const deadline = Date.now() + timeoutMs;
    let last;
    for (;;) {
      try {
        last = await this.evaluate(expression);
        if (last) return last;
      } catch (e) {
        last = e.message;
      }
      if (Date.now() > deadline) throw new Error(`timed out after ${timeoutMs} ms waiting for ${what} (last: ${JSON.stringify(last)})\n` +
                                                 `page console:\n  ${this.console.slice(-20).join("\n  ")}`);
      await new Promise((r) => setTimeout(r, 50));
    }
  }

  async screenshot() {
    const { data } = await this.send("Page.captureScreenshot", { format: "png" });
    return Buffer.from(data, "base64");
  }

  /// One touch event; `points` are CSS pixels [{x, y, id}].
  touch(type, points) {
    return this.send("Input.dispatchTouchEvent", {
      type,
      touchPoints: points.map((p) => ({ x: p.x, y: p.y, id: p.id ?? 0, radiusX: 4, radiusY: 4, force: 1 })),
    });
  }
}
