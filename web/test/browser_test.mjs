// The browser build in a real browser: headless Chromium on a phone's screen
// (390 × 844 CSS pixels, device scale 3, touch), driven through the DevTools
// protocol. It plays the page the way a thumb would and reads the state the
// page exposes (window.borerState()).
//
//   node --experimental-websocket web/test/browser_test.mjs [BUILD_WEB_FOLDER]
//
// Exits 0 when every check passes, 1 otherwise; the phone screenshot it takes
// is written to BUILD_WEB_FOLDER/phone.png.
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

// Frames in software WebGL at a phone's resolution are slow: waits are
// bounded by real time, generously.
const START_MS = 120000;
const STEP_MS = 60000;
const PHONE = { width: 390, height: 844, deviceScaleFactor: 3, mobile: true };

const results = [];
async function check(name, body) {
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

/// A page in its own browser context (its own storage), on the phone's screen.
async function phonePage(browser, { beforeLoad } = {}) {
  const { browserContextId } = await browser.send("Target.createBrowserContext");
  const { targetId } = await browser.send("Target.createTarget", { url: "about:blank", browserContextId });
  const { sessionId } = await browser.send("Target.attachToTarget", { targetId, flatten: true });
  const page = new Page(browser, sessionId);
  page.close = () => browser.send("Target.closeTarget", { targetId });
  await page.send("Runtime.enable");
  await page.send("Page.enable");
  await page.send("Emulation.setDeviceMetricsOverride", PHONE);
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

const server = await serve(folder, 0);
const site = `http://localhost:${server.address().port}/`;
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
  // One page at a time: the software renderer is shared.
  await page.close();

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
