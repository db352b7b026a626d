// The published page in headless Chromium: at a device pixel ratio of 1 the map pane shows, pixel
// for pixel, the rectangle of `--export LEVEL` at the view's level and position, whatever brought
// the view there: the address, a drag, the zoom buttons and keys, the wheel, search and Go, and
// `#place=`; from file:// and from a static server on the loopback address. Two worlds: the sample
// and an invented map of odd size whose places put labels across the tiles' edges.
//
//   node page_test.mjs SKARNEL SAMPLE_FOLDER
import {after, before, describe, test} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import vm from 'node:vm';
import {chromium} from 'playwright-core';
import {PNG} from 'pngjs';

const [skarnel, sampleFolder] = process.argv.slice(2);
const chromiumPath = process.env.SKARNEL_CHROMIUM || '/usr/bin/chromium';
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'skarnel-web-'));
const background = [0x3a, 0x3a, 0x3a]; // the pane where the level's picture ends (skarnel.css)

// --- The worlds ------------------------------------------------------------------------------------

// The odd map's places: a grid spread over the map so that at every level names run across tile
// edges, every tier, names in several scripts, one name whose bytes are not UTF-8 (shown as
// Windows-1252) and two places of one name (Go takes the first).
const oddWidth = 997;
const oddHeight = 613;
function oddPlaces() {
    const special = ['Ærøby Strand', 'Λιμνοχώρι', 'Озёрск', 'Straße am Fluss', Buffer.from('Caf\xe9 Noir', 'latin1'),
                     'Twin Wells', 'Twin Wells'];
    const places = [];
    for (let j = 0; j < 7; ++j)
        for (let i = 0; i < 10; ++i) {
            const n = j * 10 + i;
            const name = n < special.length ? special[n] : `Holt ${String.fromCharCode(65 + j)}${i}`;
            places.push({name: Buffer.isBuffer(name) ? name : Buffer.from(name, 'utf8'), tier: n % 5,
                         x: 40 + i * 97 + (j % 3) * 11, y: 30 + j * 83});
        }
    return places;
}

// A mwmain.gdb of the given places at map pixels of level 1 (factor 1): the inverse of the
// window's projection, to the nearest world unit.
function writeDatabase(file, places, mapHeight) {
    const lines = [Buffer.from('; Invented test world: a grid of places over an odd-size map.\r\n\r\n')];
    for (const place of places) {
        const worldX = Math.round(place.x / Math.fround(0.0022) - 125000);
        const worldY = Math.round((mapHeight - place.y) / Math.fround(0.0021714286) - 130000);
        lines.push(Buffer.from('[location]\r\nname: '), place.name,
                   Buffer.from(`\r\ntype: town\r\narea: Test\r\ntier: ${place.tier}\r\nppl:  10\r\n` +
                               `note: invented\r\npos:  ${worldX},${worldY}\r\n\r\n`));
    }
    fs.writeFileSync(file, Buffer.concat(lines));
}

function makeOddWorld(folder) {
    fs.mkdirSync(folder);
    execFileSync('convert', ['-seed', '35', '-size', `${oddWidth}x${oddHeight}`, 'plasma:tan-seagreen', '-quality', '92',
                             path.join(folder, 'bigmap.jpg')]);
    writeDatabase(path.join(folder, 'mwmain.gdb'), oddPlaces(), oddHeight);
}

// A published site with its world.js read and the export of every level, decoded when first asked.
function publish(name, world, title) {
    const dir = path.join(scratch, name);
    execFileSync(skarnel, ['--publish', dir, '--title', title, world], {env: {...process.env, QT_QPA_PLATFORM: 'offscreen'}});
    const sandbox = {window: {}};
    vm.runInNewContext(fs.readFileSync(path.join(dir, 'world.js'), 'utf8'), sandbox);
    const exports = [];
    return {
        name, dir, title, world: sandbox.window.SkarnelWorld,
        level(level) {
            if (!exports[level]) {
                const file = path.join(scratch, `${name}-${level}.png`);
                execFileSync(skarnel, ['--export', String(level), file, world], {env: {...process.env, QT_QPA_PLATFORM: 'offscreen'}});
                exports[level] = PNG.sync.read(fs.readFileSync(file));
            }
            return exports[level];
        }
    };
}

// --- The view's arithmetic, as the window has it ------------------------------------------------------

const factor = (site, level) => Math.fround(site.world.levels[level].factor);
const reference = (pane) => ({x: Math.floor(pane.width / 2), y: Math.floor(pane.height / 2) + 5});
function clamp(site, level, x, y, pane) {
    const {width, height} = site.world.levels[level];
    return {level, x: Math.min(Math.max(x, 0), Math.max(0, width - pane.width)),
            y: Math.min(Math.max(y, 0), Math.max(0, height - pane.height))};
}
// The window's zoom: trunc(reference ÷ old × new − offset), about pane point (rx, ry).
function zoomed(site, view, level, rx, ry, pane) {
    const f0 = factor(site, view.level);
    const f1 = factor(site, level);
    return clamp(site, level, Math.trunc((view.x + rx) / f0 * f1 - rx), Math.trunc((view.y + ry) / f0 * f1 - ry), pane);
}
// Go ends on the place's level with its map point on the reference point.
function goesTo(site, index, pane) {
    const place = site.world.places[index];
    const ref = reference(pane);
    return clamp(site, place.go, place.at[place.go][0] - ref.x, place.at[place.go][1] - ref.y, pane);
}
const placeNamed = (site, name) => site.world.places.findIndex((place) => place.name === name);

// --- The browser and the two ways to the site ---------------------------------------------------------

let browser;
let server;
let serverRoot;
const origins = {};

function startServer() {
    const types = {'.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css',
                   '.png': 'image/png', '.json': 'application/json'};
    server = http.createServer((request, response) => {
        const file = path.join(serverRoot, decodeURIComponent(new URL(request.url, 'http://x').pathname));
        if (!file.startsWith(serverRoot + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
            response.writeHead(404).end();
            return;
        }
        response.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
        fs.createReadStream(file).pipe(response);
    });
    return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server.address().port)));
}

const url = (site, origin, hash) =>
    (origin === 'file' ? `file://${site.dir}/index.html` : `${origins.http}/${site.name}/index.html`) + (hash || '');

async function open(site, origin, hash) {
    const context = await browser.newContext({viewport: {width: 960, height: 640}, deviceScaleFactor: 1});
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    // Leaflet stops the loads of tiles the view has left (an aborted request); nothing else may fail.
    page.on('requestfailed', (request) => {
        if (request.failure().errorText !== 'net::ERR_ABORTED') errors.push(`${request.url()}: ${request.failure().errorText}`);
    });
    page.on('response', (response) => {
        if (response.status() >= 400) errors.push(`${response.url()}: ${response.status()}`);
    });
    await page.goto(url(site, origin, hash));
    await settle(page);
    page.errors = errors;
    return page;
}

async function settle(page) {
    await page.waitForFunction(() => window.SkarnelPage && window.SkarnelPage.settled(), null, {timeout: 20000});
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

async function paneBox(page) {
    const box = await page.locator('#pane').boundingBox();
    return {left: box.x, top: box.y, width: Math.round(box.width), height: Math.round(box.height)};
}

// The view the page reports, its address, and its pane against the export, pixel for pixel: the
// level's picture where it reaches, the pane's background beyond it.
async function expectView(page, site, expected) {
    await settle(page);
    assert.deepEqual(await page.evaluate(() => window.SkarnelPage.view()), expected, 'the view');
    const hash = `#${expected.level}/${expected.x}/${expected.y}`;
    await page.waitForFunction((wanted) => location.hash === wanted, hash, {timeout: 5000});
    const box = await paneBox(page);
    const shot = PNG.sync.read(await page.screenshot({clip: {x: box.left, y: box.top, width: box.width, height: box.height}}));
    const picture = site.level(expected.level);
    let wrong = 0;
    let first = '';
    for (let y = 0; y < box.height; ++y)
        for (let x = 0; x < box.width; ++x) {
            const px = expected.x + x;
            const py = expected.y + y;
            const inside = px < picture.width && py < picture.height;
            const s = (y * shot.width + x) * 4;
            const e = (py * picture.width + px) * 4;
            const want = inside ? [picture.data[e], picture.data[e + 1], picture.data[e + 2]] : background;
            if (shot.data[s] !== want[0] || shot.data[s + 1] !== want[1] || shot.data[s + 2] !== want[2]) {
                if (!wrong) first = `pane (${x}, ${y}) = ${[...shot.data.subarray(s, s + 3)]}, level pixel (${px}, ${py}) = ${want}`;
                ++wrong;
            }
        }
    assert.equal(wrong, 0, `${site.name} level ${expected.level} at ${expected.x}, ${expected.y}: ${wrong} pixels differ, first ${first}`);
    assert.deepEqual(page.errors, [], 'no script errors or failed loads');
}

// --- The cases -----------------------------------------------------------------------------------------

const sites = {};

before(async () => {
    makeOddWorld(path.join(scratch, 'odd-world'));
    sites.sample = publish('sample', sampleFolder, 'Sample');
    sites.odd = publish('odd', path.join(scratch, 'odd-world'), 'Odd & <Map>');
    serverRoot = scratch;
    origins.http = `http://127.0.0.1:${await startServer()}`;
    browser = await chromium.launch({
        executablePath: chromiumPath,
        headless: true,
        args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
               '--disable-component-update', '--disable-sync', '--force-color-profile=srgb']
    });
});

after(async () => {
    if (browser) await browser.close();
    if (server) server.close();
    if (!process.env.SKARNEL_KEEP_SCRATCH) fs.rmSync(scratch, {recursive: true, force: true});
});

describe('every level through #L/X/Y', () => {
    for (const [name, origin] of [['sample', 'file'], ['odd', 'http']])
        test(`${name} from ${origin}`, async () => {
            const site = sites[name];
            for (let level = 0; level < site.world.levels.length; ++level) {
                const {width, height} = site.world.levels[level];
                // Odd positions inside the picture, and at the last level one far past its end.
                const x = level === 6 ? 99999 : Math.floor(width * 0.37) + level;
                const y = level === 6 ? 99999 : Math.floor(height * 0.29) + 2 * level + 1;
                const page = await open(site, origin, `#${level}/${x}/${y}`);
                await expectView(page, site, clamp(site, level, x, y, await paneBox(page)));
                await page.context().close();
            }
        });
});

test('title and header carry the world name, escaped', async () => {
    const page = await open(sites.odd, 'file');
    assert.equal(await page.title(), 'Odd & <Map>');
    assert.equal(await page.locator('header h1').textContent(), 'Odd & <Map>');
    await page.context().close();
});

test('a drag moves the picture with the pointer, cut short at its edges; the link shows the same view elsewhere; a new address moves it', async () => {
    const site = sites.odd;
    const page = await open(site, 'file', '#3/10/200');
    const box = await paneBox(page);
    await page.mouse.move(box.left + 300, box.top + 300);
    await page.mouse.down();
    await page.mouse.move(box.left + 400, box.top + 220, {steps: 7}); // right past the left edge, up
    await page.mouse.move(box.left + 370, box.top + 220, {steps: 3}); // back: moves at once
    await page.mouse.up();
    const expected = clamp(site, 3, 30, 280, box);
    await expectView(page, site, expected);
    const elsewhere = await open(site, 'http', new URL(page.url()).hash);
    await expectView(elsewhere, site, expected);
    // An address typed over the open page's: a jump far across the level.
    await page.evaluate(() => { location.hash = '#3/5000/3'; });
    await expectView(page, site, clamp(site, 3, 5000, 3, box));
    await page.context().close();
    await elsewhere.context().close();
});

test('zoom buttons and keys keep the point under the reference point; arrows move', async () => {
    const site = sites.sample;
    const page = await open(site, 'http', '#2/301/207');
    const box = await paneBox(page);
    const ref = reference(box);
    let view = clamp(site, 2, 301, 207, box);
    await expectView(page, site, view);
    const steps = [
        ['click', 'Zoom in', 3], ['click', 'Zoom in', 4], ['click', 'Zoom out', 3], ['key', '+', 4], ['key', '-', 3],
        ['click', 'Actual size', 0], ['key', '-', 0], ['key', '+', 1]];
    for (const [kind, what, level] of steps) {
        // The buttons found by their names for screen readers.
        if (kind === 'click') await page.getByRole('button', {name: what, exact: true}).click();
        else await page.keyboard.press(what);
        view = zoomed(site, view, level, ref.x, ref.y, box);
        await expectView(page, site, view);
    }
    await page.locator('#pane').focus();
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    view = clamp(site, 1, view.x + 64, view.y + 128, box);
    await expectView(page, site, view);
    await page.context().close();
});

test('the wheel steps one level a notch about the pointer', async () => {
    const site = sites.odd;
    const page = await open(site, 'http', '#4/1203/457');
    const box = await paneBox(page);
    let view = clamp(site, 4, 1203, 457, box);
    for (const [delta, level, px, py] of [[-100, 5, 211, 143], [-100, 6, 37, 401], [100, 5, 500, 300]]) {
        await page.mouse.move(box.left + px, box.top + py);
        await page.mouse.wheel(0, delta);
        view = zoomed(site, view, level, px, py, box);
        await expectView(page, site, view);
    }
    await page.context().close();
});

describe('search and Go', () => {
    for (const [name, origin, typed, shown, from] of [
        ['odd', 'file', 'озё', 'Озёрск', '#0/0/0'], ['odd', 'http', 'STRASSE', 'Straße am Fluss', '#6/2000/1500'],
        ['sample', 'http', 'quil', 'Port Quillon', '#5/900/1000']])
        test(`${name}: "${typed}" finds ${shown}`, async () => {
            const site = sites[name];
            const page = await open(site, origin, from);
            await page.fill('#search', typed);
            const listed = await page.locator('#placeList li[role=option]').allTextContents();
            assert.deepEqual(listed, [shown]);
            await page.click('#go');
            await expectView(page, site, goesTo(site, placeNamed(site, shown), await paneBox(page)));
            await page.context().close();
        });
});

test('by keyboard alone: Tab to the search, type, an arrow down the list, Enter does Go', async () => {
    const site = sites.sample;
    const page = await open(site, 'file');
    const names = [];
    for (let i = 0; i < 4; ++i) {
        await page.keyboard.press('Tab');
        names.push(await page.evaluate(() => document.activeElement.getAttribute('aria-label')));
    }
    // At level 0 Zoom Out is disabled and out of the way.
    assert.deepEqual(names.slice(0, 2), ['Zoom in', 'Actual size']);
    assert.match(names[2], /^Map of Sample, level 0/);
    assert.equal(names[3], 'Search places');
    await page.keyboard.type('AB');
    assert.deepEqual(await page.locator('#placeList li[role=option]').allTextContents(), ['Quenby Abbey', 'Sable Chapel']);
    await page.keyboard.press('ArrowDown');
    assert.equal(await page.locator('#placeList [aria-selected=true]').textContent(), 'Sable Chapel');
    await page.keyboard.press('Enter');
    await expectView(page, site, goesTo(site, placeNamed(site, 'Sable Chapel'), await paneBox(page)));
    await page.context().close();
});

describe('#place= does Go on opening, the name compared byte for byte', () => {
    for (const [name, origin, key, index] of [
        ['odd', 'http', 'Caf%e9%20Noir', (site) => placeNamed(site, 'Café Noir')],
        ['odd', 'file', 'Twin%20Wells', (site) => placeNamed(site, 'Twin Wells')],
        ['odd', 'file', '%CE%9B%CE%B9%CE%BC%CE%BD%CE%BF%CF%87%CF%8E%CF%81%CE%B9', (site) => placeNamed(site, 'Λιμνοχώρι')],
        ['sample', 'file', 'Port%20Quillon', (site) => placeNamed(site, 'Port Quillon')]])
        test(`${name}: ${key}`, async () => {
            const site = sites[name];
            const page = await open(site, origin, `#place=${key}`);
            await expectView(page, site, goesTo(site, index(site), await paneBox(page)));
            await page.context().close();
        });
});
