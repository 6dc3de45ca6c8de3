// The page's quality step in headless Chromium on the phone's screen (its
// CSS pixels, at device scale 1: the budgets below are far from any frame's
// time, so the choice does not hang on how many pixels a frame has): with
// a frame budget it keeps within, the full look stays; with a budget no
// device keeps (forced low), the page steps down to its cheapest look, and
// the game goes on.
//
//   node --experimental-websocket web/test/quality_test.mjs [BUILD_WEB_FOLDER]
//
// Exits 0 when every check passes, 1 otherwise.
import fs from "node:fs";
import path from "node:path";
import { Browser, Page } from "./cdp.mjs";
import { serve } from "../serve.mjs";

const folder = process.argv[2] || "build-web";
if (!fs.existsSync(path.join(folder, "borer.wasm"))) {
  console.error(`quality test: ${folder}/borer.wasm not found; build the page first (make web)`);
  process.exit(2);
}
const PHONE = { width: 390, height: 844, deviceScaleFactor: 1, mobile: true };
// Software WebGL at a phone's resolution is slow: generous real-time bounds.
const START_MS = 120000;
const STEP_MS = 600000;
const TOP_STEP = 2;

const server = await serve(folder, 0);
const browser = await Browser.launch();
let failures = 0;
async function check(name, body) {
  const started = Date.now();
  try {
    await body();
    console.log(`ok - ${name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
  } catch (e) {
    failures += 1;
    console.log(`not ok - ${name}\n  ${String(e.stack || e).replace(/\n/g, "\n  ")}`);
  }
}

// Each page in a browser context of its own: the game holds its origin's one
// save, so a second page of one context would wait for the first to close.
async function open(budgetMs) {
  const { browserContextId } = await browser.send("Target.createBrowserContext");
  const { targetId } = await browser.send("Target.createTarget", { url: "about:blank", browserContextId });
  const { sessionId } = await browser.send("Target.attachToTarget", { targetId, flatten: true });
  const page = new Page(browser, sessionId);
  page.close = () => browser.send("Target.closeTarget", { targetId });
  await page.send("Emulation.setDeviceMetricsOverride", PHONE);
  await page.send("Page.navigate", { url: `http://localhost:${server.address().port}/?frame-budget-ms=${budgetMs}` });
  await page.waitFor("window.borerStarted && borerState().scene === 1", START_MS, "the game scene");
  return page;
}

try {
  await check("a budget the frames keep within keeps the full look", async () => {
    const page = await open(5000);
    try {
      const start = await page.evaluate("borerState().frames");
      await page.waitFor(`borerState().frames > ${start} + 20`, STEP_MS, "20 frames");
      const step = await page.evaluate("borerState().qualityStep");
      if (step !== TOP_STEP) throw new Error(`quality step ${step}, expected ${TOP_STEP}`);
    } finally {
      await page.close();
    }
  });
  await check("a budget forced low steps down to the cheapest look, and the game goes on", async () => {
    const page = await open(0.01);
    try {
      await page.waitFor("borerState().qualityStep === 0", STEP_MS, "the cheapest step");
      const frames = await page.evaluate("borerState().frames");
      await page.waitFor(`borerState().frames > ${frames} + 10`, STEP_MS, "frames after the step");
      const step = await page.evaluate("borerState().qualityStep");
      if (step !== 0) throw new Error(`quality step ${step} after stepping down, expected 0`);
    } finally {
      await page.close();
    }
  });
} finally {
  await browser.close();
  server.close();
}
process.exit(failures ? 1 : 0);
