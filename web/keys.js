// The recorder's --keys syntax, for the page's keys parameter: comma-separated PASS:KEY, KEY one
// printable character, space, esc, enter or 0xNN; passes from 1 and never decreasing.
// Returns [{ pass, byte }] or throws an Error whose message names the fault.

const maxPasses = 100000000;
const scales = ['fit', 'integer'];  // as large as fits; the largest whole numbers of device pixels

function parseKey(item, key) {
  if (key.length === 1 && key >= ' ' && key <= '~' && key !== ',') return key.charCodeAt(0);
  if (key === 'space') return 0x20;
  if (key === 'esc') return 0x1b;
  if (key === 'enter') return 0x0d;
  if (/^0[xX][0-9a-fA-F]{2}$/.test(key)) return parseInt(key.slice(2), 16);
  throw new Error(`keys: '${item}': a key is one printable character, space, esc, enter or 0xNN`);
}

export function parseKeyList(list) {
  const keys = [];
  for (const item of list.split(',')) {
    const colon = item.indexOf(':');
    if (colon < 0) throw new Error(`keys: '${item}' is not PASS:KEY`);
    const passText = item.slice(0, colon);
    const pass = /^[0-9]+$/.test(passText) ? Number(passText) : NaN;
    if (!(pass >= 1 && pass <= maxPasses)) {
      throw new Error(`keys: pass: '${passText}' is not a whole number from 1 to ${maxPasses}`);
    }
    if (keys.length > 0 && pass < keys[keys.length - 1].pass) {
      throw new Error(`keys: pass ${pass} comes after pass ${keys[keys.length - 1].pass}`);
    }
    keys.push({ pass, byte: parseKey(item, item.slice(colon + 1)) });
  }
  return keys;
}

// A whole number from low to high, or throws naming the parameter.
export function parseWholeNumber(name, text, low, high) {
  const value = /^[0-9]+$/.test(text) ? Number(text) : NaN;
  if (!(value >= low && value <= high)) {
    throw new Error(`${name}: '${text}' is not a whole number from ${low} to ${high}`);
  }
  return value;
}

// The page's URL parameters: seed, rate, autostart, keys, passes, scale. Throws on a bad value, and,
// as the recorder does, on a key after the halt pass.
export function parseParameters(search) {
  const params = new URLSearchParams(search);
  const given = (name) => (params.has(name) && params.get(name) !== '' ? params.get(name) : null);
  const settings = { seed: null, rate: 70, autostart: false, keys: [], haltPass: 0, scale: 'fit' };
  if (given('seed') !== null) settings.seed = parseWholeNumber('seed', given('seed'), 0, 4294967295);
  if (given('rate') !== null) settings.rate = parseWholeNumber('rate', given('rate'), 0, 10000);
  if (given('autostart') !== null) {
    if (given('autostart') !== '0' && given('autostart') !== '1') {
      throw new Error(`autostart: '${given('autostart')}' is not 0 or 1`);
    }
    settings.autostart = given('autostart') === '1';
  }
  if (given('keys') !== null) settings.keys = parseKeyList(given('keys'));
  if (given('passes') !== null) settings.haltPass = parseWholeNumber('passes', given('passes'), 1, maxPasses);
  if (given('scale') !== null) {
    if (!scales.includes(given('scale'))) throw new Error(`scale: '${given('scale')}' is not ${scales.join(' or ')}`);
    settings.scale = given('scale');
  }
  const lastKey = settings.keys[settings.keys.length - 1];
  if (settings.haltPass && lastKey && lastKey.pass > settings.haltPass) {
    throw new Error(`keys: pass ${lastKey.pass} is beyond the last pass, ${settings.haltPass}`);
  }
  return settings;
}
