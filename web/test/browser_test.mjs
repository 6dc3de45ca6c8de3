// The browser build in a real browser: headless Chromium on a phone's screen
// (390 × 844 CSS pixels, device scale 3, touch), driven through the DevTools
// protocol. It plays the page the way a thumb would and reads the state the
// page exposes (window.borerState()).
//
//   node --experimental-websocket web/test/browser_test.mjs [BUILD_WEB_FOLDER]
//   BROWSER_CHECKS='full storage' node ...   (only the checks whose names match)
//
// Exits 0 when every check passes, 1 otherwise; the phone and tablet
// screenshots it takes are written to BUILD_WEB_FOLDER/phone.png and tablet.png.
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { Browser, Page } from "./cdp.mjs";
import { colourSpread, decodePng } from "./png.mjs";
import { serve } from "../serve.mjs";

const folder = process.argv[2] || "build-web";
if (!fs.existsSync(path.join(folder, "borer.wasm"))) {
  console.error(`browser test: ${folder}/borer.wasm not found; build the page first (make web)`);
  process.exit(2);
}

// Frames in software WebGL at a phone's resolution are slow, and a shared
// two-core machine can stall a page for a minute: these bounds only tell a
// hang, they are minutes above what any wait takes.
const START_MS = 600000;
const STEP_MS = 300000;
const PHONE = { width: 390, height: 844, deviceScaleFactor: 3, mobile: true };
// The phone's screen with one device pixel to the CSS pixel, for the checks
// whose subject is not the picture: the same taps, a ninth of the drawing.
const PHONE_AT_SCALE_1 = { ...PHONE, deviceScaleFactor: 1 };

// BROWSER_CHECKS=REGEX runs only the checks whose names match (while working
// on one; the checks on the first page build on each other).
const only = process.env.BROWSER_CHECKS ? new RegExp(process.env.BROWSER_CHECKS) : null;
const results = [];
async function check(name, body) {
  if (only && !only.test(name)) return;
  const started = Date.now();
  try {
    await body();
    results.push({ name, ok: true });
    console.log(`ok - ${name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
  } catch (e) {
    results.push({ name, ok: false });
    console.log(`not ok - ${name}\n  ${String(e.stack || e).replace(/\n/g, "\n  ")}`);
  }
}
function expect(condition, message) {
  if (!condition) throw new Error(message);
}

// A loopback geolocation endpoint: answers "/iploc/" with `body` and counts
// the requests. The page is on another origin (port), so it allows any.
function geoEndpoint(body) {
  const server = http.createServer((req, res) => {
    const headers = { "Access-Control-Allow-Origin": "*", "Content-Type": "application/json" };
    if (req.url.startsWith("/iploc/")) {
      server.hits += 1;
      res.writeHead(200, headers).end(body);
    } else {
      res.writeHead(404, headers).end("{}");
    }
  });
  server.hits = 0;
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

/// A page in its own browser context (its own storage), on the phone's
/// screen (or `screen`); `context` puts it in an existing one instead.
async function phonePage(browser, { beforeLoad, screen = PHONE, context } = {}) {
  const browserContextId = context || (await browser.send("Target.createBrowserContext")).browserContextId;
  const { targetId } = await browser.send("Target.createTarget", { url: "about:blank", browserContextId });
  const { sessionId } = await browser.send("Target.attachToTarget", { targetId, flatten: true });
  const page = new Page(browser, sessionId);
  page.close = () => browser.send("Target.closeTarget", { targetId });
  page.context = browserContextId;
  await page.send("Runtime.enable");
  await page.send("Page.enable");
  await page.send("Emulation.setDeviceMetricsOverride", screen);
  await page.send("Emulation.setTouchEmulationEnabled", { enabled: true, maxTouchPoints: 5 });
  if (beforeLoad) await page.send("Page.addScriptToEvaluateOnNewDocument", { source: beforeLoad });
  return page;
}

const state = (page) => page.evaluate("window.borerState && window.borerStarted ? borerState() : null");

async function load(page, url) {
  await page.send("Page.navigate", { url });
  await page.waitFor("window.borerStarted || window.borerFailure", START_MS, "the game to start");
  const failure = await page.evaluate("window.borerFailure || ''");
  expect(!failure, `the page reports a failure: ${failure}`);
}

/// Waits until `n` more frames have been drawn.
async function frames(page, n) {
  const start = (await state(page)).frames;
  await page.waitFor(`borerState().frames >= ${start + n}`, STEP_MS, `${n} frames`);
}

async function until(page, predicate, what, timeoutMs = STEP_MS) {
  const deadline = Date.now() + timeoutMs;
  let s;
  for (;;) {
    s = await state(page);
    if (s && predicate(s)) return s;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}; state: ${JSON.stringify(s)?.slice(0, 600)}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

function element(s, name) {
  const e = s.ui.find((u) => u.name === name && u.active);
  expect(e, `no ${name} on screen; on screen: ${s.ui.map((u) => u.name).join(", ")}`);
  return e;
}
const centre = (e) => ({ x: (e.x0 + e.x1) / 2, y: (e.y0 + e.y1) / 2 });

/// A thumb's tap on the UI element `name`: down, a frame or two, up.
async function tap(page, name) {
  const s = await state(page);
  const at = centre(element(s, name));
  await page.touch("touchStart", [at]);
  await frames(page, 2);
  await page.touch("touchEnd", []);
  await frames(page, 2);
}

/// Every HUD element the last frame drew lies inside `area` (CSS pixels),
/// with half a pixel for rounding.
function expectInside(s, area, what) {
  const out = s.ui.filter((u) => u.active && (u.x0 < area.x0 - 0.5 || u.y0 < area.y0 - 0.5 ||
                                             u.x1 > area.x1 + 0.5 || u.y1 > area.y1 + 0.5));
  expect(out.length === 0, `${what}: outside (${area.x0}, ${area.y0})-(${area.x1}, ${area.y1}): ` +
         out.map((u) => `${u.name} (${u.x0.toFixed(1)}, ${u.y0.toFixed(1)})-(${u.x1.toFixed(1)}, ${u.y1.toFixed(1)})`)
           .join(", "));
}

/// Gives the page a notch and a home indicator: the browser's own safe-area
/// emulation where it has one, else the page's local ?insets= option.
async function insetsFor(page, insets) {
  try {
    await page.send("Emulation.setSafeAreaInsetsOverride", { insets });
    return "";
  } catch {
    const none = !insets.top && !insets.right && !insets.bottom && !insets.left;
    return none ? "" : `insets=${insets.top},${insets.right},${insets.bottom},${insets.left}`;
  }
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/// A fake animation-frame clock at `hz`: performance.now() and the frames'
/// timestamps advance 1/hz per animation frame, as fast as the page draws,
/// and stop at `untilMs` of page time (the frames then stop coming). The
/// next frame is a message, not a timer: nested timers wait 4 ms each.
const fakeFrameClock = (hz, untilMs) => `(() => {
  let now = 0, queued = [], scheduled = false;
  const channel = new MessageChannel();
  const schedule = () => { scheduled = true; channel.port2.postMessage(0); };
  performance.now = () => now;
  const tick = () => {
    scheduled = false;
    if (now >= ${untilMs}) { window.fakeClockDone = true; return; }
    now += 1000 / ${hz};
    const run = queued; queued = [];
    for (const cb of run) cb(now);
    if (queued.length && !scheduled) schedule();
  };
  channel.port1.onmessage = tick;
  window.requestAnimationFrame = (cb) => {
    queued.push(cb);
    if (!scheduled) schedule();
    return queued.length;
  };
  window.fakeClockNow = () => now;
})();`;

/// WebGL that rasterises nothing: the draws and clears return at once, every
/// other call (state, buffers, shaders, uniforms) reaches the browser as it
/// is. The game's frames run whole, only no pixel is drawn (software WebGL's
/// pixels are most of a frame's time here).
const noRasterising = `(() => {
  const gl = WebGL2RenderingContext.prototype;
  for (const name of ["clear", "drawArrays", "drawElements", "drawArraysInstanced", "drawElementsInstanced",
                      "drawRangeElements"])
    gl[name] = function () {};
})();`;

let server = await serve(folder, 0);
const port = server.address().port;
const site = `http://localhost:${port}/`;
const browser = await Browser.launch();
let exitCode = 1;
try {
  const page = await phonePage(browser);
  let bought = null;

  await check("the first frame arrives and fills the phone's screen", async () => {
    await load(page, site);
    const s = await until(page, (x) => x.frames > 0 && x.scene === 1 && x.hud, "the game scene's first frame", START_MS);
    expect(s.window.width === PHONE.width && s.window.height === PHONE.height,
           `window ${s.window.width}×${s.window.height}, not the viewport's ${PHONE.width}×${PHONE.height}`);
    expect(s.window.drawableWidth === PHONE.width * 3 && s.window.drawableHeight === PHONE.height * 3,
           `drawable ${s.window.drawableWidth}×${s.window.drawableHeight}, not the device pixels`);
  });

  await check("a screenshot shows the game, not a blank page", async () => {
    await frames(page, 3);
    const shot = await page.screenshot();
    fs.writeFileSync(path.join(folder, "phone.png"), shot);
    const png = decodePng(shot);
    expect(png.width === PHONE.width * 3 && png.height === PHONE.height * 3, `screenshot is ${png.width}×${png.height}`);
    const spread = colourSpread(png);
    expect(spread.distinct > 200, `only ${spread.distinct} distinct colours`);
    expect(spread.dominantShare < 0.5, `one colour covers ${(spread.dominantShare * 100).toFixed(0)}% of the screen`);
    // The HUD's speed button is drawn where the state says it is: orange, not the page's background.
    const s = await state(page);
    const b = centre(element(s, "SpeedButton"));
    const [r, g, bl] = png.at(Math.round((b.x) * 3), Math.round((element(s, "SpeedButton").y0 + 6) * 3));
    expect(r > 180 && g > 90 && bl < 90, `speed button top is rgb(${r}, ${g}, ${bl}), not orange`);
  });

  // The checks from here on touch, type and reload: the phone's screen as
  // before in CSS pixels, where the taps land, at device scale 1 (a ninth of
  // the pixels to draw in software). Its device pixels are the first checks'
  // and the HUD table's; the consent popup below is answered at scale 3. (A
  // browser tells a page of a new scale with a resize only: a reload.)
  await check("at device scale 1 the game fills the same screen, one pixel to the CSS pixel, its buttons in place", async () => {
    const before = await state(page);
    await page.send("Emulation.setDeviceMetricsOverride", PHONE_AT_SCALE_1);
    await page.send("Page.reload", {});
    await page.waitFor("window.borerStarted || window.borerFailure", START_MS, "the game to start again");
    let after = await until(page, (x) => x.scene === 1 && x.hud && x.frames > 0, "the game scene after the reload", START_MS);
    expect(after.window.width === PHONE.width && after.window.height === PHONE.height &&
           after.window.drawableWidth === PHONE.width && after.window.drawableHeight === PHONE.height,
           `window ${after.window.width}×${after.window.height}, drawable ` +
           `${after.window.drawableWidth}×${after.window.drawableHeight} at scale 1`);
    await frames(page, 2);
    after = await state(page);
    // The buttons are where they were, in CSS pixels (the texts follow the money).
    const moved = before.ui.filter((u) => u.active && u.name.endsWith("Button")).filter((u) => {
      const v = after.ui.find((w) => w.name === u.name && w.active);
      return !v || Math.abs(v.x0 - u.x0) > 0.5 || Math.abs(v.y0 - u.y0) > 0.5 || Math.abs(v.x1 - u.x1) > 0.5 ||
             Math.abs(v.y1 - u.y1) > 0.5;
    });
    expect(moved.length === 0, `buttons moved in CSS pixels with the scale: ${moved.map((u) => u.name).join(", ")}`);
  });

  await check("a tap on an affordable upgrade buys it", async () => {
    const before = await until(page, (x) => x.hud.buttons.speed.interactable, "the speed upgrade to be affordable");
    await tap(page, "SpeedButton");
    const after = await until(page, (x) => x.speedLevel === before.speedLevel + 1, "the speed level to go up");
    expect(after.prices.speed > before.prices.speed, `price ${before.prices.speed} -> ${after.prices.speed}`);
    expect(after.money < before.money + 1000 && after.money <= before.money - before.prices.speed + 500,
           `money ${before.money} -> ${after.money} after paying ${before.prices.speed}`);
    bought = after.speedLevel;
  });

  await check("a two-finger pinch changes the field of view", async () => {
    const before = (await state(page)).fieldOfView;
    // Two fingers in the tunnel between the HUD and the buttons, spread apart.
    const y = 430;
    let a = 160, b = 230;
    await page.touch("touchStart", [{ x: a, y, id: 1 }, { x: b, y, id: 2 }]);
    await frames(page, 1);
    for (let i = 0; i < 6; ++i) {
      a -= 12;
      b += 12;
      await page.touch("touchMove", [{ x: a, y, id: 1 }, { x: b, y, id: 2 }]);
      await frames(page, 1);
    }
    await page.touch("touchEnd", []);
    await frames(page, 2);
    const after = (await state(page)).fieldOfView;
    expect(after < before - 1, `field of view ${before} -> ${after}: spreading two fingers zooms in`);
  });

  await check("the developer console works by touch", async () => {
    const before = await state(page);
    await tap(page, "DevButton");
    await until(page, (x) => x.ui.some((u) => u.name === "CoinsButton" && u.active), "the console's panel");
    await tap(page, "CoinsButton");
    const after = await until(page, (x) => x.money >= before.money + 100000, "100000 more money");
    expect(after.hud.money !== before.hud.money, "the HUD shows the new money");
  });

  await check("a reload keeps the money and the upgrade", async () => {
    // Every change is stored at once; the browser's storage follows within frames.
    const saved = await until(page, (x) => x.prefs.CurMoney >= 100000, "the money in the store");
    const writes = saved.storageWrites;
    await until(page, (x) => x.storageWrites > writes, "the browser's storage to be written");
    await page.send("Page.reload", {});
    await page.waitFor("window.borerStarted || window.borerFailure", START_MS, "the game to start again");
    const s = await until(page, (x) => x.scene === 1 && x.hud && x.frames > 0, "the game scene after the reload", START_MS);
    expect(s.money >= saved.prefs.CurMoney, `money ${s.money} after the reload, ${saved.prefs.CurMoney} stored before`);
    expect(s.speedLevel === bought, `speed level ${s.speedLevel} after the reload, ${bought} bought before`);
  });
  await check("the console's field takes digits typed on the phone's keyboard", async () => {
    let s = await state(page);
    if (!s.ui.some((u) => u.name === "PriceInput" && u.active)) {
      await tap(page, "DevButton");
      s = await until(page, (x) => x.ui.some((u) => u.name === "PriceInput" && u.active), "the console's panel");
    }
    const before = element(s, "PriceInput").text;
    await tap(page, "PriceInput");
    expect(await page.evaluate("document.activeElement && document.activeElement.id === 'keyboard'"),
           "the tap did not bring up the keyboard (its text box has no focus)");
    await page.send("Input.insertText", { text: "4321" });
    s = await until(page, (x) => element(x, "PriceInput").text.endsWith("4321"), "the digits in the price field");
    expect(element(s, "PriceInput").text.startsWith(before), `the field reads ${element(s, "PriceInput").text}`);
    await tap(page, "DevButton");  // the console closed again
  });

  await check("a reload 100 ms after a purchase keeps the purchase", async () => {
    const before = await until(page, (x) => x.hud.buttons.speed.interactable, "the speed upgrade to be affordable");
    await tap(page, "SpeedButton");
    const after = await until(page, (x) => x.speedLevel === before.speedLevel + 1, "the speed level to go up");
    await sleep(100);
    await page.send("Page.reload", {});
    await page.waitFor("window.borerStarted || window.borerFailure", START_MS, "the game to start again");
    const s = await until(page, (x) => x.scene === 1 && x.hud && x.frames > 0, "the game scene after the reload", START_MS);
    expect(s.speedLevel === after.speedLevel, `speed level ${s.speedLevel} after the reload, ${after.speedLevel} before`);
    expect(s.money >= after.money - 1, `money ${s.money} after the reload, ${after.money} before`);
  });

  await check("after one visit the game starts with the network off, the money kept", async () => {
    await page.waitFor("navigator.serviceWorker.ready.then(() => true)", STEP_MS, "the service worker");
    const saved = await until(page, (x) => x.money > 0 && x.storage === "kept" && x.storageWrites > 0,
                              "money kept in the browser's storage");
    await sleep(200);
    // The network off: the page's requests fail, and so do the worker's,
    // since nothing serves the site any more.
    await page.send("Network.enable");
    await page.send("Network.emulateNetworkConditions",
                    { offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
    await new Promise((resolve) => { server.close(resolve); server.closeAllConnections(); });
    try {
      const reached = await page.evaluate(`fetch("/not-cached-${Date.now()}").then(() => true, () => false)`);
      expect(!reached, "the network is still on");
      await page.send("Page.reload", {});
      await page.waitFor("window.borerStarted || window.borerFailure", START_MS, "the game to start offline");
      const failure = await page.evaluate("window.borerFailure || ''");
      expect(!failure, `offline, the page reports: ${failure}`);
      const s = await until(page, (x) => x.scene === 1 && x.hud && x.frames > 0, "the game scene offline", START_MS);
      expect(s.money >= saved.money, `money ${s.money} offline, ${saved.money} before`);
      expect(await page.evaluate("!!navigator.serviceWorker.controller"), "the page is not the worker's");
    } finally {
      await page.send("Network.emulateNetworkConditions",
                      { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
      server = await serve(folder, port);
    }
  });

  await check("a second tab says the game is open elsewhere; the first plays and saves on", async () => {
    const second = await phonePage(browser, { context: page.context });
    try {
      await second.send("Page.navigate", { url: site });
      const failure = await second.waitFor("window.borerFailure", STEP_MS, "the second tab's message");
      expect(failure === "open-elsewhere", `the second tab: ${failure}`);
      const text = await second.evaluate("document.getElementById('message').textContent");
      expect(/another tab/.test(text), `the second tab says: ${text}`);
      expect(!(await second.evaluate("!!window.borerStarted || !!window.Module")), "the second tab started a game");
      // The first one goes on (in front again: a hidden tab has no frames),
      // its frames and a change written to the storage.
      await page.send("Page.bringToFront");
      const s0 = await state(page);
      const writes = s0.storageWrites;
      await tap(page, "DevButton");
      await until(page, (x) => x.ui.some((u) => u.name === "CoinsButton" && u.active), "the console's panel");
      await tap(page, "CoinsButton");
      await tap(page, "DevButton");
      await until(page, (x) => x.frames > s0.frames && x.money >= s0.money + 100000 && x.storageWrites > writes,
                  "the first tab to play and save on");
      expect(!(await second.evaluate("!!window.borerStarted")), "the second tab started meanwhile");
    } finally {
      await second.close();
    }
  });

  // One page at a time: the software renderer is shared.
  await page.close();

  await check("every HUD element lies inside the screen's safe area on every device", async () => {
    // CSS pixels; the windows are desktop browsers' (no touch, scale 1).
    const devices = [
      { name: "390 x 844 @3 with a notch", width: 390, height: 844, deviceScaleFactor: 3, mobile: true,
        insets: { top: 47, right: 0, bottom: 34, left: 0 } },
      { name: "412 x 915 @2.625", width: 412, height: 915, deviceScaleFactor: 2.625, mobile: true,
        insets: { top: 24, right: 0, bottom: 0, left: 0 } },
      { name: "360 x 780 @3", width: 360, height: 780, deviceScaleFactor: 3, mobile: true,
        insets: { top: 30, right: 0, bottom: 20, left: 0 } },
      { name: "tablet 820 x 1180 @2", width: 820, height: 1180, deviceScaleFactor: 2, mobile: true,
        insets: { top: 24, right: 0, bottom: 20, left: 0 }, shot: "tablet.png" },
      { name: "window 720 x 1280", width: 720, height: 1280, deviceScaleFactor: 1, mobile: false },
      { name: "window 1170 x 2532", width: 1170, height: 2532, deviceScaleFactor: 1, mobile: false },
      { name: "window 1920 x 1080", width: 1920, height: 1080, deviceScaleFactor: 1, mobile: false },
    ];
    const hud = ["CoinIcon", "MoneyText", "LevelBar", "XPBar", "SpeedButton", "RefineButton", "ExtractionButton",
                 "DevButton", "CameraFartherButton", "CameraCloserButton"];
    const geo = await geoEndpoint(JSON.stringify({ law: "GDPR" }));
    const consent = { TamsaSDKCore: { forceGrantConsent: false },
                      Consent: { geolocationEndpoint: `http://127.0.0.1:${geo.address().port}` } };
    const failures = [];
    // One page plays the game and one shows the consent popup (in a fresh
    // storage of its own), each loaded once and then given every device's
    // screen in turn, as a phone that turns or a window that is resized: the
    // game lays its HUD out again for the new size, scale and insets. A page
    // is loaded again only where the insets must come from its address.
    const onEveryDevice = async (p, query, ready, what, look) => {
      let loaded = null;
      for (const d of devices) {
        const { name, insets, shot, ...screen } = d;
        const i = insets || { top: 0, right: 0, bottom: 0, left: 0 };
        const area = { x0: i.left, y0: i.top, x1: d.width - i.right, y1: d.height - i.bottom };
        const param = await insetsFor(p, i);
        await p.send("Emulation.setDeviceMetricsOverride", screen);
        const url = `${site}?${[param, query].filter(Boolean).join("&")}`;
        if (url !== loaded) {
          await load(p, url);
          loaded = url;
        }
        // The new screen and its insets reach the game with its next frame.
        const fits = (x) => x.window.width === d.width && x.window.height === d.height &&
                            Math.abs(x.safeArea.top - i.top) < 1 && Math.abs(x.safeArea.bottom - i.bottom) < 1;
        let s;
        try {
          s = await until(p, (x) => ready(x) && fits(x), `${what} on ${name}`, START_MS);
        } catch (e) {
          s = await state(p);
          if (!s || !ready(s)) throw e;
        }
        expect(s.window.width === d.width && s.window.height === d.height,
               `${name}: the game's window is ${s.window.width} x ${s.window.height}`);
        expect(Math.abs(s.safeArea.top - i.top) < 1 && Math.abs(s.safeArea.bottom - i.bottom) < 1,
               `${name}: the game reads the insets as ${JSON.stringify(s.safeArea)}`);
        await frames(p, 1);
        await look(p, d, area, await state(p));
      }
    };
    try {
      const p = await phonePage(browser);
      try {
        await onEveryDevice(p, "", (x) => x.scene === 1 && x.hud && x.frames > 2, "the game", async (page, d, area, s) => {
          const missing = hud.filter((n) => !s.ui.some((u) => u.name === n && u.active));
          expect(missing.length === 0, `${d.name}: not on screen: ${missing.join(", ")}`);
          expect(Math.abs(s.window.drawableWidth - d.width * d.deviceScaleFactor) <= 1 &&
                 Math.abs(s.window.drawableHeight - d.height * d.deviceScaleFactor) <= 1,
                 `${d.name}: drawable ${s.window.drawableWidth} x ${s.window.drawableHeight}, not the device pixels`);
          try { expectInside(s, area, d.name); } catch (e) { failures.push(e.message); }
          if (d.shot) fs.writeFileSync(path.join(folder, d.shot), await page.screenshot());
        });
      } finally {
        await p.close();
      }
      const q = await phonePage(browser);
      try {
        await onEveryDevice(q, `config=${encodeURIComponent(JSON.stringify(consent))}`,
                            (x) => x.ui.some((u) => u.name === "ValidateButton"), "the consent popup",
                            async (page, d, area, s) => {
          try { expectInside(s, area, `${d.name}, consent popup`); } catch (e) { failures.push(e.message); }
        });
      } finally {
        await q.close();
      }
    } finally {
      geo.close();
    }
    expect(failures.length === 0, failures.join("\n  "));
  });

  await check("without IndexedDB the game plays, with a banner that progress will not be kept", async () => {
    const p = await phonePage(browser, {
      screen: PHONE_AT_SCALE_1,
      beforeLoad: `Object.defineProperty(window, "indexedDB", { get() { return undefined; }, configurable: true });`,
    });
    try {
      await load(p, site);
      const s = await until(p, (x) => x.scene === 1 && x.hud && x.frames > 0, "the game scene", START_MS);
      expect(s.storage === "unavailable", `storage ${s.storage}`);
      expect(/will not be kept/.test(s.banner), `banner: "${s.banner}"`);
      await frames(p, 5);
      const later = await state(p);
      expect(later.frames > s.frames && later.storageWrites === 0, "the game stopped, or counted a write");
    } finally {
      await p.close();
    }
  });

  await check("a full storage: the banner, no write counted, and the next change kept once there is room", async () => {
    const p = await phonePage(browser, { screen: PHONE_AT_SCALE_1 });
    const origin = site.replace(/\/$/, "");
    try {
      // A quota of a few bytes from the start: the game's first writes fail.
      await p.send("Storage.overrideQuotaForOrigin", { origin, quotaSize: 8 });
      await load(p, site);
      // (The banner follows the failure at the next frame.)
      let s = await until(p, (x) => x.scene === 1 && x.hud && x.storage === "failing" && x.banner !== "",
                          "a write to fail and the banner", START_MS);
      expect(/not being saved/.test(s.banner) && /Quota/i.test(s.banner), `banner: "${s.banner}"`);
      expect(s.storageWrites === 0 && s.storageFailures > 0,
             `${s.storageWrites} writes counted, ${s.storageFailures} failed`);
      await frames(p, 3);
      s = await state(p);
      expect(s.storageWrites === 0 && /not being saved/.test(s.banner), "a write counted, or the banner gone");
      // Room again: the next change is kept, and the banner goes.
      await p.send("Storage.overrideQuotaForOrigin", { origin });
      await tap(p, "DevButton");
      await until(p, (x) => x.ui.some((u) => u.name === "CoinsButton" && u.active), "the console's panel");
      const rich = (await state(p)).money;
      await tap(p, "CoinsButton");
      s = await until(p, (x) => x.storage === "kept" && x.storageWrites > 0 && x.money >= rich + 100000,
                      "the next change to be kept");
      await until(p, (x) => x.banner === "", "the banner to go");
      await sleep(200);
      await p.send("Page.reload", {});
      await p.waitFor("window.borerStarted || window.borerFailure", START_MS, "the game to start again");
      const back = await until(p, (x) => x.scene === 1 && x.hud && x.frames > 0, "the game after the reload", START_MS);
      expect(back.money >= rich + 100000, `money ${back.money} after the reload, ${s.money} kept`);
    } finally {
      await p.close();
    }
  });

  await check("at 120 Hz the game digs at the 60 Hz pace: the same money after one game minute", async () => {
    // 3600 game frames each: a small screen, the cheapest look, and no pixel
    // drawn (the pace is the frame loop's and the game's, not the pixels').
    // The faked clock leaves the page no frame time to choose its look by.
    const small = { width: 180, height: 390, deviceScaleFactor: 1, mobile: true };
    const minute = async (hz) => {
      const p = await phonePage(browser, { screen: small, beforeLoad: fakeFrameClock(hz, 60000 + 1) + noRasterising });
      try {
        await load(p, `${site}?quality-step=0`);
        expect((await state(p)).qualityStep === 0, "the page did not hold the cheapest look");
        await p.waitFor("window.fakeClockDone", 600000, `one game minute at ${hz} Hz`);
        return await state(p);
      } finally {
        await p.close();
      }
    };
    const at60 = await minute(60), at120 = await minute(120);
    expect(Math.abs(at120.frames - at60.frames) <= 2, `${at120.frames} frames at 120 Hz, ${at60.frames} at 60 Hz`);
    expect(at60.layerCount > 0, "nothing was dug in a minute");
    const payment = Math.max(at60.money, at120.money) / Math.max(1, Math.min(at60.layerCount, at120.layerCount));
    expect(Math.abs(at120.money - at60.money) <= payment,
           `money ${at120.money} at 120 Hz, ${at60.money} at 60 Hz (one payment: ${payment})`);
  });

  await check("the GDPR consent popup is answered by taps, then the game scene follows", async () => {
    const geo = await geoEndpoint(JSON.stringify({ law: "GDPR" }));
    try {
      const consentPage = await phonePage(browser);
      const config = { TamsaSDKCore: { forceGrantConsent: false },
                       Consent: { geolocationEndpoint: `http://127.0.0.1:${geo.address().port}` } };
      await load(consentPage, `${site}?config=${encodeURIComponent(JSON.stringify(config))}`);
      await until(consentPage, (x) => x.ui.some((u) => u.name === "ValidateButton"), "the consent popup", START_MS);
      expect(geo.hits === 1, `${geo.hits} geolocation requests, not one`);
      let s = await state(consentPage);
      expect(s.scene === 0, `scene ${s.scene} while the popup shows`);
      await tap(consentPage, "ValidateButton");  // both switches off: nothing happens
      s = await state(consentPage);
      expect(s.scene === 0 && s.ui.some((u) => u.name === "ValidateButton"), "validate worked with the switches off");
      await tap(consentPage, "ConfirmSlider");
      await tap(consentPage, "ConsentSlider");
      await tap(consentPage, "ValidateButton");
      s = await until(consentPage, (x) => x.scene === 1 && x.hud, "the game scene after consenting");
      expect(s.consent.status === "OPTIN" && s.consent.law === "GDPR", `consent ${JSON.stringify(s.consent)}`);
      expect(!s.ui.some((u) => u.name === "ValidateButton"), "the popup is gone");
      await consentPage.close();
    } finally {
      geo.close();
    }
  });

  await check("without WebGL2 the page says so instead of staying blank", async () => {
    const noGl = await phonePage(browser, {
      beforeLoad: `(() => { const get = HTMLCanvasElement.prototype.getContext;
        HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
          return kind === "webgl2" ? null : get.call(this, kind, ...rest); }; })();`,
    });
    await noGl.send("Page.navigate", { url: site });
    const text = await noGl.waitFor("window.borerFailure && document.getElementById('message').textContent",
                                    STEP_MS, "the page's message");
    expect(/WebGL2/.test(text), `message: ${text}`);
    expect(await noGl.evaluate("!document.getElementById('message').hidden"), "the message is hidden");
  });

  exitCode = results.every((r) => r.ok) ? 0 : 1;
  console.log(`${results.filter((r) => r.ok).length} of ${results.length} browser checks passed`);
} finally {
  await browser.close();
  server.close();
}
process.exit(exitCode);
