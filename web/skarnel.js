// The published page: the world's seven levels in a Leaflet map pane, the zoom commands, drag,
// wheel, keys and touch, the place list with its search and Go, and the address kept as the view.
// Everything the window computes (map points, Go's level, the list's order) comes from world.js;
// what is left here is the view's own arithmetic, which follows the window's.
(function () {
    'use strict';

    var world = window.SkarnelWorld;
    var levels = world.levels;
    var tileSize = world.tileSize || 256;
    var lastLevel = levels.length - 1;
    // The window keeps its factors in single precision (level 2's is just above 4/3): the zoom's
    // arithmetic must see the same numbers.
    var factors = levels.map(function (level) { return Math.fround(level.factor); });

    // --- The view's arithmetic ------------------------------------------------------------------

    // The window's reference point is viewport pixel (165, 195) of 330 × 380: the horizontal centre
    // and 5 pixels below the vertical centre. A pane of any size keeps that rule.
    function referencePoint(width, height) {
        return {x: Math.floor(width / 2), y: Math.min(Math.max(height - 1, 0), Math.floor(height / 2) + 5)};
    }

    // trunc(reference ÷ old × new − offset), as the window's zoom: division first, the factors in
    // single precision. Doubles give the same truncation: the exact quotients of these factors lie
    // either on an integer, which both precisions reach exactly, or further from one than either
    // precision's error.
    function zoomedPosition(reference, oldLevel, newLevel, offset) {
        return Math.trunc(reference / factors[oldLevel] * factors[newLevel] - offset);
    }

    function clampPosition(level, x, y, width, height) {
        var maxX = Math.max(0, levels[level].width - width);
        var maxY = Math.max(0, levels[level].height - height);
        return {x: Math.min(Math.max(x, 0), maxX), y: Math.min(Math.max(y, 0), maxY)};
    }

    // The bytes a percent-encoded string stands for: %XX as its byte, anything else as its UTF-8.
    // The address bar may show a name's bytes with other case in their hex digits or with
    // characters left unencoded; bytes are what the window's names are.
    function percentBytes(text) {
        var bytes = [];
        for (var i = 0; i < text.length; ++i) {
            var hex = text.substr(i + 1, 2);
            if (text[i] === '%' && /^[0-9A-Fa-f]{2}$/.test(hex)) {
                bytes.push(parseInt(hex, 16));
                i += 2;
            } else {
                var code = text.codePointAt(i);
                if (code > 0xffff) ++i;
                var utf8 = unescape(encodeURIComponent(String.fromCodePoint(code)));
                for (var j = 0; j < utf8.length; ++j) bytes.push(utf8.charCodeAt(j));
            }
        }
        return bytes.join(',');
    }

    // Case-insensitive in every script: Unicode's compatibility forms folded, then upper and lower
    // case (ß matches SS, ﬁ matches fi).
    function folded(text) {
        return text.normalize('NFKC').toUpperCase().toLowerCase();
    }

    // --- The map pane ---------------------------------------------------------------------------

    // Zoom z's scale is level z's factor; between two levels (only while an animation runs) the
    // scale moves geometrically from one to the other.
    function scaleOfZoom(zoom) {
        var low = Math.min(Math.max(Math.floor(zoom), 0), lastLevel - 1);
        if (lastLevel === 0) return factors[0];
        return factors[low] * Math.pow(factors[low + 1] / factors[low], zoom - low);
    }
    function zoomOfScale(scale) {
        var low = 0;
        while (low < lastLevel - 1 && scale > factors[low + 1]) ++low;
        if (lastLevel === 0) return 0;
        return low + Math.log(scale / factors[low]) / Math.log(factors[low + 1] / factors[low]);
    }
    var crs = L.extend({}, L.CRS.Simple, {scale: scaleOfZoom, zoom: zoomOfScale});

    // Tiles only inside each level's picture, each shown at its own size: the last column and row
    // are narrower and lower than the grid.
    var Tiles = L.TileLayer.extend({
        _isValidTile: function (coords) {
            var level = levels[coords.z];
            return !!level && coords.x >= 0 && coords.y >= 0 && coords.x * tileSize < level.width &&
                   coords.y * tileSize < level.height;
        },
        createTile: function (coords, done) {
            var tile = L.TileLayer.prototype.createTile.call(this, coords, done);
            var level = levels[coords.z];
            tile.skarnelWidth = Math.min(tileSize, level.width - coords.x * tileSize);
            tile.skarnelHeight = Math.min(tileSize, level.height - coords.y * tileSize);
            return tile;
        },
        _initTile: function (tile) {
            L.TileLayer.prototype._initTile.call(this, tile);
            tile.style.width = tile.skarnelWidth + 'px';
            tile.style.height = tile.skarnelHeight + 'px';
        }
    });

    var paneElement = document.getElementById('pane');
    var reducedMotion = window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)').matches;
    // Leaflet's own handlers, controls and fades are off: every move below lands on whole pixels,
    // and nothing but the map is drawn on the pane.
    var map = L.map(paneElement, {
        crs: crs,
        minZoom: 0,
        maxZoom: lastLevel,
        zoomSnap: 1,
        zoomControl: false,
        attributionControl: false,
        dragging: false,
        touchZoom: false,
        scrollWheelZoom: false,
        doubleClickZoom: false,
        boxZoom: false,
        keyboard: false,
        tap: false,
        inertia: false,
        trackResize: false,
        fadeAnimation: false,
        markerZoomAnimation: false,
        zoomAnimation: !reducedMotion,
        zoomAnimationThreshold: levels.length
    });
    var tiles = new Tiles('tiles/{z}/{y}/{x}.' + (world.tileFormat || 'png'), {
        tileSize: tileSize,
        minZoom: 0,
        maxZoom: lastLevel,
        noWrap: true,
        keepBuffer: 1
    });

    function paneSize() {
        return map.getSize();
    }

    // The level pixel at the pane's top-left: the pixel origin less the pane's own offset, both
    // whole numbers.
    function shownPosition() {
        var origin = map.getPixelOrigin();
        var offset = L.DomUtil.getPosition(map.getPane('mapPane'));
        return {x: origin.x - offset.x, y: origin.y - offset.y};
    }

    // The latitude and longitude whose level pixel lies half a pane right and below (x, y): Leaflet
    // rounds the pixel origin it derives from it back to (x, y) exactly.
    function centreFor(level, x, y) {
        var size = paneSize();
        return map.unproject([x + size.x / 2, y + size.y / 2], level);
    }

    var view = {level: 0, x: 0, y: 0};
    var busy = 0; // view changes queued or running
    var queue = Promise.resolve();

    function enqueue(change) {
        ++busy;
        var run = queue.then(change).catch(function (error) { console.error(error); }).then(function () {
            --busy;
            settleCheck();
        });
        queue = run;
        return run;
    }

    // Puts the view at (level, x, y), clamped to the level's picture: a move within the level as
    // a whole-pixel pan, a change of level through Leaflet's zoom, which animates (the tiles drawn
    // pixelated) and ends on whole pixels at scale 1. Resolves once the view has arrived.
    function show(level, x, y) {
        var size = paneSize();
        var at = clampPosition(level, x, y, size.x, size.y);
        var from = shownPosition();
        if (level === map.getZoom()) {
            view = {level: level, x: at.x, y: at.y};
            if (at.x !== from.x || at.y !== from.y) map.panBy([at.x - from.x, at.y - from.y], {animate: false});
            viewChanged();
            return Promise.resolve();
        }
        return new Promise(function (resolve) {
            map.once('zoomend', function () {
                view = {level: level, x: at.x, y: at.y};
                viewChanged();
                resolve();
            });
            map.setView(centreFor(level, at.x, at.y), level, {animate: !reducedMotion});
        });
    }

    // --- Commands ---------------------------------------------------------------------------

    // A zoom keeps the map point under the pane's point (rx, ry) under it: the reference point
    // for the buttons and keys, the pointer for the wheel, the fingers' middle for a pinch.
    function zoomAbout(newLevel, rx, ry) {
        return enqueue(function () {
            if (newLevel < 0 || newLevel > lastLevel) return undefined;
            var old = view.level;
            return show(newLevel, zoomedPosition(view.x + rx, old, newLevel, rx),
                        zoomedPosition(view.y + ry, old, newLevel, ry));
        });
    }

    function zoomCommand(command) {
        var size = paneSize();
        var reference = referencePoint(size.x, size.y);
        return enqueue(function () {
            var level = view.level;
            var target = command === 'in' ? (level < lastLevel ? level + 1 : null)
                       : command === 'out' ? (level > 0 ? level - 1 : null)
                       : 0;
            if (target === null) return undefined;
            return show(target, zoomedPosition(view.x + reference.x, level, target, reference.x),
                        zoomedPosition(view.y + reference.y, level, target, reference.y));
        });
    }

    function moveBy(dx, dy) {
        if (busy) return;
        show(view.level, view.x + dx, view.y + dy);
    }

    // Go: one level at a time to the place's level, its map point on each level put on the
    // reference point after each step (as far as the picture allows).
    function go(index) {
        var place = world.places[index];
        if (!place) return Promise.resolve();
        return enqueue(function () {
            function centreOn(level) {
                var size = paneSize();
                var reference = referencePoint(size.x, size.y);
                return show(level, place.at[level][0] - reference.x, place.at[level][1] - reference.y);
            }
            function step() {
                if (view.level === place.go) return undefined;
                return centreOn(view.level < place.go ? view.level + 1 : view.level - 1).then(step);
            }
            if (view.level === place.go) return centreOn(view.level);
            return step();
        });
    }

    // --- The address --------------------------------------------------------------------------

    var addressTimer = 0;
    function writeAddress() {
        clearTimeout(addressTimer);
        addressTimer = 0;
        var hash = '#' + view.level + '/' + view.x + '/' + view.y;
        if (location.hash !== hash) history.replaceState(null, '', hash);
    }

    function readAddress(hash) {
        var match = /^#(\d+)\/(-?\d+)\/(-?\d+)$/.exec(hash);
        if (match && Number(match[1]) <= lastLevel)
            return {level: Number(match[1]), x: Number(match[2]), y: Number(match[3])};
        match = /^#place=(.*)$/.exec(hash);
        if (match) {
            var wanted = percentBytes(match[1]);
            for (var i = 0; i < world.places.length; ++i)
                if (percentBytes(world.places[i].key) === wanted) return {place: i};
        }
        return null;
    }

    function followAddress(hash) {
        var wanted = readAddress(hash);
        if (!wanted) return;
        if (wanted.place !== undefined) {
            selectPlace(wanted.place);
            go(wanted.place);
        } else {
            enqueue(function () { return show(wanted.level, wanted.x, wanted.y); });
        }
    }

    // --- What the page shows beside the map ------------------------------------------------------

    var levelText = document.getElementById('level');

    function viewChanged() {
        levelText.textContent = 'Level ' + view.level;
        paneElement.setAttribute('aria-label', 'Map of ' + world.title + ', level ' + view.level +
                                 ' of ' + lastLevel + '. Arrow keys move it, plus and minus zoom.');
        document.getElementById('zoomIn').disabled = view.level === lastLevel;
        document.getElementById('zoomOut').disabled = view.level === 0;
        // Coalesced: browsers limit how often the address may be replaced.
        if (!addressTimer) addressTimer = setTimeout(writeAddress, 150);
        settleCheck();
    }

    // The page is settled when no change is queued, no animation runs and the pane holds the
    // tiles of its level alone, every one loaded: what the first-tiles mark and the tests wait for.
    var tilesLoading = false;
    function settled() {
        if (busy || map._animatingZoom || tilesLoading) return false;
        var images = paneElement.querySelectorAll('img.leaflet-tile');
        var prefix = 'tiles/' + view.level + '/';
        for (var i = 0; i < images.length; ++i) {
            var src = images[i].getAttribute('src') || '';
            if (src.indexOf(prefix) !== 0 || !images[i].complete || !images[i].naturalWidth) return false;
        }
        return images.length > 0;
    }
    var firstTilesMarked = false;
    function settleCheck() {
        if (!firstTilesMarked && settled()) {
            firstTilesMarked = true;
            if (window.performance && performance.mark) performance.mark('skarnel-first-tiles');
        }
    }
    tiles.on('loading', function () { tilesLoading = true; });
    tiles.on('load', function () {
        tilesLoading = false;
        // Leaflet removes the tiles of other levels one frame after the last tile arrives.
        requestAnimationFrame(function () { requestAnimationFrame(settleCheck); });
    });

    // --- The place list -------------------------------------------------------------------------

    // Only the rows in sight are in the document (a world may hold 100,000 places): the list
    // scrolls over a sizer as tall as every matching row, and its rows are made as it scrolls.
    var list = document.getElementById('placeList');
    var sizer = document.getElementById('placeSizer');
    var search = document.getElementById('search');
    var goButton = document.getElementById('go');
    var rowHeight = 22; // skarnel.css: #placeList li
    var matches = world.order.slice(); // indexes into world.places, in the list's order
    var selected = -1; // index into world.places
    var foldedNames = null; // made at the first search

    function renderList() {
        sizer.style.height = matches.length * rowHeight + 'px';
        var first = Math.max(0, Math.floor(list.scrollTop / rowHeight) - 4);
        var last = Math.min(matches.length, Math.ceil((list.scrollTop + list.clientHeight) / rowHeight) + 4);
        var rows = [];
        for (var at = first; at < last; ++at) rows.push(at);
        // The chosen row stays in the document wherever the list is scrolled: it is the list's
        // active descendant.
        var chosen = matches.indexOf(selected);
        if (chosen >= 0 && (chosen < first || chosen >= last)) rows.push(chosen);
        var fragment = document.createDocumentFragment();
        fragment.appendChild(sizer);
        rows.forEach(function (position) {
            var index = matches[position];
            var option = document.createElement('li');
            option.id = 'place-' + index;
            option.setAttribute('role', 'option');
            option.setAttribute('aria-selected', index === selected ? 'true' : 'false');
            option.setAttribute('aria-setsize', String(matches.length));
            option.setAttribute('aria-posinset', String(position + 1));
            option.style.top = position * rowHeight + 'px';
            option.textContent = world.places[index].name;
            option.title = world.places[index].name;
            option.skarnelIndex = index;
            fragment.appendChild(option);
        });
        list.replaceChildren(fragment);
    }

    var renderFrame = 0;
    list.addEventListener('scroll', function () {
        if (!renderFrame) renderFrame = requestAnimationFrame(function () {
            renderFrame = 0;
            renderList();
        });
    });

    function selectPlace(index) {
        selected = index;
        goButton.disabled = index < 0;
        var position = matches.indexOf(index);
        if (position >= 0) {
            var top = position * rowHeight;
            if (top < list.scrollTop) list.scrollTop = top;
            else if (top + rowHeight > list.scrollTop + list.clientHeight)
                list.scrollTop = top + rowHeight - list.clientHeight;
        }
        renderList();
        if (index >= 0 && position >= 0) list.setAttribute('aria-activedescendant', 'place-' + index);
        else list.removeAttribute('aria-activedescendant');
    }

    function filter() {
        var wanted = folded(search.value);
        if (wanted && !foldedNames) foldedNames = world.places.map(function (place) { return folded(place.name); });
        matches = wanted ? world.order.filter(function (index) { return foldedNames[index].indexOf(wanted) >= 0; })
                         : world.order.slice();
        var total = world.order.length;
        document.getElementById('matches').textContent =
            matches.length === total ? total + ' places' : matches.length + ' of ' + total + ' places';
        list.scrollTop = 0;
        selectPlace(matches.indexOf(selected) >= 0 ? selected : matches.length ? matches[0] : -1);
    }

    function moveSelection(step) {
        if (!matches.length) return;
        var at = Math.min(Math.max(matches.indexOf(selected) + step, 0), matches.length - 1);
        selectPlace(matches[at]);
    }

    function listKeys(event) {
        var page = Math.max(1, Math.floor(list.clientHeight / rowHeight) - 1);
        var steps = {ArrowDown: 1, ArrowUp: -1, PageDown: page, PageUp: -page, Home: -matches.length, End: matches.length};
        if (steps[event.key] !== undefined) {
            moveSelection(steps[event.key]);
            event.preventDefault();
        } else if (event.key === 'Enter' && selected >= 0) {
            go(selected);
            event.preventDefault();
        }
    }

    search.addEventListener('input', filter);
    search.addEventListener('keydown', listKeys);
    list.addEventListener('keydown', listKeys);
    list.addEventListener('click', function (event) {
        var option = event.target.closest('li[role=option]');
        if (option) selectPlace(option.skarnelIndex);
    });
    list.addEventListener('dblclick', function (event) {
        var option = event.target.closest('li[role=option]');
        if (option) go(option.skarnelIndex);
    });
    goButton.addEventListener('click', function () {
        if (selected >= 0) go(selected);
    });

    // --- Buttons, keys, wheel, drag and touch ----------------------------------------------------

    document.getElementById('zoomIn').addEventListener('click', function () { zoomCommand('in'); });
    document.getElementById('zoomOut').addEventListener('click', function () { zoomCommand('out'); });
    document.getElementById('zoomActual').addEventListener('click', function () { zoomCommand('actual'); });

    var arrowStep = 64;
    document.addEventListener('keydown', function (event) {
        if (event.ctrlKey || event.altKey || event.metaKey) return;
        var typing = event.target === search;
        if (!typing && event.key === '+') {
            zoomCommand('in');
            event.preventDefault();
        } else if (!typing && event.key === '-') {
            zoomCommand('out');
            event.preventDefault();
        }
    });
    paneElement.addEventListener('keydown', function (event) {
        var moves = {ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1]};
        var move = moves[event.key];
        if (!move || event.ctrlKey || event.altKey || event.metaKey) return;
        moveBy(move[0] * arrowStep, move[1] * arrowStep);
        event.preventDefault();
    });

    function panePoint(event) {
        var box = paneElement.getBoundingClientRect();
        return {x: Math.round(event.clientX - box.left), y: Math.round(event.clientY - box.top)};
    }

    // One level a notch. A touchpad's many small deltas add up to notches; a mouse notch is one
    // event, and never more than one level.
    var wheelSum = 0;
    var wheelTimer = 0;
    paneElement.addEventListener('wheel', function (event) {
        event.preventDefault();
        var delta = event.deltaY * (event.deltaMode === 1 ? 33 : event.deltaMode === 2 ? 400 : 1);
        clearTimeout(wheelTimer);
        wheelTimer = setTimeout(function () { wheelSum = 0; }, 300);
        wheelSum += delta;
        if (Math.abs(wheelSum) < 50 || busy > 1) return;
        var point = panePoint(event);
        zoomAbout(view.level + (wheelSum < 0 ? 1 : -1), point.x, point.y);
        wheelSum = 0;
    }, {passive: false});

    // Pointers: one drags (the picture follows it in whole pixels, cut short at the picture's
    // edges, as the window's drag), two pinch (a step in or out for each quarter the fingers'
    // distance grows or shrinks, about their middle).
    var pointers = new Map();
    var pinchDistance = 0;
    function distance() {
        var points = Array.from(pointers.values());
        return Math.hypot(points[0].x - points[1].x, points[0].y - points[1].y);
    }
    paneElement.addEventListener('pointerdown', function (event) {
        if (event.pointerType === 'mouse' && event.button !== 0) return;
        paneElement.focus({preventScroll: true});
        paneElement.setPointerCapture(event.pointerId);
        pointers.set(event.pointerId, panePoint(event));
        if (pointers.size === 2) pinchDistance = distance();
        paneElement.classList.add('dragging');
        event.preventDefault();
    });
    paneElement.addEventListener('pointermove', function (event) {
        var last = pointers.get(event.pointerId);
        if (!last) return;
        var point = panePoint(event);
        pointers.set(event.pointerId, point);
        if (pointers.size === 1) {
            moveBy(last.x - point.x, last.y - point.y);
        } else if (pointers.size === 2 && pinchDistance > 0) {
            var ratio = distance() / pinchDistance;
            if (ratio < 1.25 && ratio > 0.8) return;
            var points = Array.from(pointers.values());
            if (busy === 0)
                zoomAbout(view.level + (ratio > 1 ? 1 : -1), Math.round((points[0].x + points[1].x) / 2),
                          Math.round((points[0].y + points[1].y) / 2));
            pinchDistance = distance();
        }
    });
    function pointerEnd(event) {
        if (!pointers.delete(event.pointerId)) return;
        pinchDistance = pointers.size === 2 ? distance() : 0;
        if (!pointers.size) {
            paneElement.classList.remove('dragging');
            if (addressTimer) writeAddress();
        }
    }
    paneElement.addEventListener('pointerup', pointerEnd);
    paneElement.addEventListener('pointercancel', pointerEnd);

    // A new size keeps the level pixel at the top-left, as far as the picture allows.
    var resizeTimer = 0;
    window.addEventListener('resize', function () {
        clearTimeout(resizeTimer);
        resizeTimer = setTimeout(function () {
            enqueue(function () {
                map.invalidateSize({pan: false});
                return show(view.level, view.x, view.y);
            });
        }, 100);
    });

    window.addEventListener('hashchange', function () {
        followAddress(location.hash);
    });

    // --- Start ----------------------------------------------------------------------------------

    filter();
    var opening = readAddress(location.hash);
    var start = opening && opening.place === undefined ? opening : {level: 0, x: 0, y: 0};
    var size = paneSize();
    var at = clampPosition(start.level, start.x, start.y, size.x, size.y);
    view = {level: start.level, x: at.x, y: at.y};
    map.setView(centreFor(start.level, at.x, at.y), start.level, {animate: false});
    tiles.addTo(map);
    viewChanged();
    if (opening && opening.place !== undefined) followAddress(location.hash);

    // What the tests and the benchmark read.
    window.SkarnelPage = {
        view: function () { return {level: view.level, x: shownPosition().x, y: shownPosition().y}; },
        settled: settled,
        reference: function () { var s = paneSize(); return referencePoint(s.x, s.y); }
    };
})();
