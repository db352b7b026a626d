// The published page's first tiles on screen in headless Chromium from file://: the time from the
// navigation's start to the page's mark once its pane holds every tile of the first view, loaded
// and a frame past (skarnel.js, 'skarnel-first-tiles'). Each run in a fresh browser context, so
// nothing comes from the browser's own cache; one line "first_tiles_ms N" a run.
//
//   node web_first_tiles.mjs SITE_FOLDER RUNS
import {createRequire} from 'node:module';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

// The client the browser tests pin (tests/web/package-lock.json).
const require = createRequire(path.join(path.dirname(fileURLToPath(import.meta.url)), '../tests/web/package.json'));
const {chromium} = require('playwright-core');

const [site, runs = '7'] = process.argv.slice(2);
const browser = await chromium.launch({
    executablePath: process.env.SKARNEL_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--force-color-profile=srgb']
});
try {
    for (let run = 0; run < Number(runs); ++run) {
        const context = await browser.newContext({viewport: {width: 1280, height: 800}, deviceScaleFactor: 1});
        const page = await context.newPage();
        await page.goto(`file://${path.resolve(site)}/index.html`);
        const ms = await page.waitForFunction(() => {
            const mark = performance.getEntriesByName('skarnel-first-tiles')[0];
            return mark ? mark.startTime : 0;
        }, null, {timeout: 60000});
        console.log(`first_tiles_ms ${(await ms.jsonValue()).toFixed(1)}`);
        await context.close();
    }
} finally {
    await browser.close();
}
