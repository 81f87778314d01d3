// Writes assets/pinyin.tsv, the reading aid's table: the pinyin, with tone marks, of every
// run of characters in the theme files (titles, authors and each clause of the texts).
//
//   cd tools/pinyin && npm ci && npm run generate        (or: node generate.mjs [REPO])
//
// Each run is read whole, so pinyin-pro picks a character's reading from the words around
// it; a character read alone would take its most common reading. Tone sandhi (一, 不) is
// left out: verse is annotated with the characters' own tones. The library knows some
// traditional characters by one wrong reading only: characters.tsv gives those the reading
// they have wherever they stand here. The readings listed in corrections.tsv then replace
// the library's for the lines they name; a correction whose line
// is not in the corpus, or whose character is not in its line, stops the run, so the
// reviewed file cannot drift from the poems.
import { readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join, resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { pinyin } from "pinyin-pro";

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(process.argv[2] ?? join(here, "..", ".."));
const assets = join(repo, "assets");

// The ideographs the game reads aloud; everything else (punctuation, the middle dot of a
// title, spaces) splits a line into runs.
const HAN = /[\u3400-\u4dbf\u4e00-\u9fff\uf900-\ufaff\u{20000}-\u{2fa1f}]/u;
const isHan = (c) => HAN.test(c);

function runs(text) {
  const out = [];
  let run = "";
  for (const c of text) {
    if (isHan(c)) {
      run += c;
    } else if (run) {
      out.push(run);
      run = "";
    }
  }
  if (run) out.push(run);
  return out;
}

// Every run of the theme files, in file order, without repeats.
function corpusRuns() {
  const files = readdirSync(assets).filter((f) => /^Data\d+_1\.txt$/.test(f)).sort();
  if (files.length === 0) throw new Error(`no theme files in ${assets}`);
  const seen = new Set();
  const ordered = [];
  for (const f of files) {
    const lines = readFileSync(join(assets, f), "utf8").split("\n").slice(1);
    for (const line of lines) {
      const bar = line.indexOf("|");
      if (bar < 0) continue;
      for (const r of runs(line.replace(/\r/g, ""))) {
        if (!seen.has(r)) {
          seen.add(r);
          ordered.push(r);
        }
      }
    }
  }
  return ordered;
}

// The rows of one of the reviewed tables beside this script: its tab-separated fields, named
// by fields, each row with its line number (at); "#" starts a comment, and a row without
// every field, or whose "ch" field is not one character, stops the run.
function readRows(file, fields) {
  const rows = [];
  const text = readFileSync(join(here, file), "utf8");
  text.split("\n").forEach((raw, i) => {
    const line = raw.replace(/\r$/, "");
    if (!line.trim() || line.startsWith("#")) return;
    const values = line.split("\t");
    const row = { at: i + 1 };
    fields.forEach((name, k) => (row[name] = values[k]));
    if (fields.some((name) => !row[name]) || [...row.ch].length !== 1)
      throw new Error(`${file}:${i + 1}: want "${fields.join("<TAB>")}"`);
    rows.push(row);
  });
  return rows;
}

// characters.tsv: character, reading, why.
const readCharacters = () => readRows("characters.tsv", ["ch", "reading", "why"]);

// corrections.tsv: line, character, reading, why.
function readCorrections() {
  const rows = readRows("corrections.tsv", ["run", "ch", "reading", "why"]);
  for (const r of rows)
    if (!r.run.includes(r.ch)) throw new Error(`corrections.tsv:${r.at}: ${r.ch} is not in ${r.run}`);
  return rows;
}

function main() {
  const all = corpusRuns();
  const table = new Map();
  for (const r of all) {
    const readings = pinyin(r, { type: "array", toneSandhi: false, nonZh: "removed" });
    if (readings.length !== [...r].length) throw new Error(`${r}: ${readings.length} readings`);
    table.set(r, readings);
  }
  for (const c of readCharacters()) {
    let hits = 0;
    for (const r of all) {
      const readings = table.get(r);
      [...r].forEach((ch, k) => {
        if (ch === c.ch) {
          readings[k] = c.reading;
          ++hits;
        }
      });
    }
    if (hits === 0) throw new Error(`characters.tsv:${c.at}: ${c.ch} is in no poem`);
  }
  for (const c of readCorrections()) {
    // The correction's line is a clause, or a run inside one (a title's part).
    const hits = all.filter((r) => r.includes(c.run));
    if (hits.length === 0) throw new Error(`corrections.tsv:${c.at}: ${c.run} is in no poem`);
    for (const r of hits) {
      const start = [...r.slice(0, r.indexOf(c.run))].length;
      const readings = table.get(r);
      [...c.run].forEach((ch, k) => {
        if (ch === c.ch) readings[start + k] = c.reading;
      });
    }
  }
  const head = [
    "# The reading aid: the pinyin of every run of characters in the theme files (titles,",
    "# authors, clauses), one reading a character. Made by tools/pinyin from pinyin-pro,",
    "# tools/pinyin/characters.tsv and corrections.tsv; regenerate it after changing a theme",
    "# file, never edit it.",
  ];
  const body = [...table].map(([r, readings]) => `${r}\t${readings.join(" ")}`);
  writeFileSync(join(assets, "pinyin.tsv"), [...head, ...body].join("\n") + "\n");
  console.log(`pinyin.tsv: ${table.size} runs`);
}

main();
