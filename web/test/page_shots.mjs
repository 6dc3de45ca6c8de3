// The README's pictures of the page: headless Chromium on the phone's
// screen at the game's moments (its start, the first tunnel extension, a
// layer paying, refine level 7), in the full look. Not a test: it writes the
// PNGs and exits 0.
//
//   node --experimental-websocket web/test/page_shots.mjs [BUILD_WEB_FOLDER] [OUT_FOLDER] [auto] [FILE ...]
//
// "auto" leaves the quality step to the page (on software WebGL: the
// cheapest); FILE names pick some of the pictures. SHOT_SCALE=N takes them
// at device scale N instead of 3 and SHOT_STEP=N holds quality step N: on
// software WebGL a late moment at scale 3 takes most of an hour.
//   SHOT_SCALE=1 SHOT_STEP=0 node --experimental-websocket web/test/page_shots.mjs build-web docs web-refine-7.png
import fs from "node:fs";
import path from "node:path";
import { Browser } from "./cdp.mjs";
import { serve } from "../serve.mjs";

const folder = process.argv[2] || "build-web";
const out = process.argv[3] || "docs";
const auto = process.argv[4] === "auto";
const only = process.argv.slice(auto ? 5 : 4);
const PHONE = { width: 390, height: 844, deviceScaleFactor: Number(process.env.SHOT_SCALE || 3), mobile: true };
const WAIT_MS = 600000;

// Each moment: its configuration, and when the picture is taken: a
// condition on the page's state, and `after` frames more.
const shots = [
  { file: "web-start.png", config: null, when: "borerState().frames >= 240" },
  // The first extension comes a little after the first pay-out.
  { file: "web-first-extension.png", config: { GameManager: { layersToDug: 6 } }, when: "borerState().money > 1000", after: 40 },
  { file: "web-layer-pays.png", config: null, when: "borerState().money > 1000" },
  {
    file: "web-refine-7.png",
    config: { GameManager: { refineLevel: 7, speedLevel: 5, extractionLevel: 5, money: 6500 } },
    when: "borerState().frames >= 2405",
  },
];

const server = await serve(folder, 0);
const browser = await Browser.launch();
try {
  for (const shot of shots.filter((s) => only.length === 0 || only.includes(s.file))) {
    const page = await browser.newPage();
    await page.send("Emulation.setDeviceMetricsOverride", PHONE);
    // The full look, whatever this machine's software WebGL takes a frame.
    const params = [];
    if (!auto) params.push("frame-budget-ms=5000");
    if (process.env.SHOT_STEP) params.push(`quality-step=${process.env.SHOT_STEP}`);
    if (shot.config) params.push(`config=${encodeURIComponent(JSON.stringify(shot.config))}`);
    const query = params.length ? `?${params.join("&")}` : "";
    await page.send("Page.navigate", { url: `http://localhost:${server.address().port}/${query}` });
    await page.waitFor("window.borerStarted && borerState().scene === 1", WAIT_MS, "the game scene");
    await page.waitFor(shot.when, WAIT_MS, shot.when);
    if (shot.after) {
      const frames = (await page.evaluate("borerState().frames")) + shot.after;
      await page.waitFor(`borerState().frames >= ${frames}`, WAIT_MS, `${shot.after} more frames`);
    }
    fs.writeFileSync(path.join(out, shot.file), await page.screenshot());
    const state = await page.evaluate("borerState()");
    console.log(`${shot.file}: frame ${state.frames}, quality step ${state.qualityStep}`);
    await page.send("Page.navigate", { url: "about:blank" });
  }
} finally {
  await browser.close();
  server.close();
}
