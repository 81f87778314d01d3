#!/usr/bin/python3
"""Builds the eight theme files assets/Data1_1.txt ... assets/Data8_1.txt.

Source: the npm package chinese-poetry 2.0.1 (installed anywhere, e.g.
`cd /tmp/cp && npm install chinese-poetry@2.0.1`), of which two collections are read:
dist/mengxue/tangshisanbaishou.json and dist/mengxue/qianjiashi.json.

    /usr/bin/python3 tools/assets/make_themes.py /tmp/cp/node_modules/chinese-poetry [--out assets] [-v]

Themes 1-7 hold Tang poems (from the first collection, and the Tang poems of the second
where the first lacks them), theme 8 the Song poems of the second. Quatrains and regulated
verse are told apart by form (4 or 8 clauses of 5 or 7 characters); ancient-style verse and
yuefu follow the first collection's own tags. Every poem written here plays in the game:
each text ends with a clause mark, no part is empty, every part can give a decoy, and no poem
has more than 24 parts. Stdlib only.
"""
import argparse
import json
import os
import re
import sys

THEMES = [
    ("五言絕句", "Five-character quatrains"),
    ("七言絕句", "Seven-character quatrains"),
    ("五言律詩", "Five-character regulated verse"),
    ("七言律詩", "Seven-character regulated verse"),
    ("五言古詩", "Five-character ancient-style verse"),
    ("七言古詩", "Seven-character ancient-style verse"),
    ("樂府", "Yuefu ballads"),
    ("宋詩", "Song dynasty poems"),
]
Q5, Q7, R5, R7, A5, A7, YUEFU, SONG = range(8)

MIN_POEMS, MAX_POEMS, MAX_PARTS = 12, 40, 24

# The best-known poems of each theme, written "title/author", most famous first. Poems not
# named here follow in corpus order. A name that matches nothing is reported.
FAMOUS = {
    Q5: """靜夜思/李白 春曉/孟浩然 登鸛雀樓/王之渙 相思/王維 江雪/柳宗元 尋隱者不遇/賈島
        鹿柴/王維 登樂遊原/李商隱 獨坐敬亭山/李白 竹裏館/王維 雜詩/王維 問劉十九/白居易
        八陣圖/杜甫 宿建德江/孟浩然 渡漢江/宋之問 山中送別/王維 春怨/金昌緒 哥舒歌/西鄙人
        行宮/元稹 聽彈琴/劉長卿 送靈澈上人/劉長卿 怨情/李白 新嫁娘詞/王建 終南望餘雪/祖詠
        秋夜寄邱員外/韋應物 聽箏/李端 宮詞/張祜 易水送別/駱賓王 秋浦歌/李白 秋風引/劉禹錫
        送崔九/裴迪 罷相作/李適之 蜀道後期/張說 江行望匡廬/錢起""",
    Q7: """早發白帝城/李白 黃鶴樓送孟浩然之廣陵/李白 楓橋夜泊/張繼 九月九日憶山東兄弟/王維
        清明/杜牧 涼州詞/王翰 回鄉偶書·其一/賀知章 夜雨寄北/李商隱 芙蓉樓送辛漸/王昌齡
        絕句/杜甫 江南逢李龜年/杜甫 烏衣巷/劉禹錫 泊秦淮/杜牧 赤壁/杜牧 江南春/杜牧
        嫦娥/李商隱 閨怨/王昌齡 逢入京使/岑參 滁州西澗/韋應物 寒食/韓翃 秋夕/杜牧
        客中行/李白 初春小雨/韓愈 賈生/李商隱 遣懷/杜牧 寄揚州韓綽判官/杜牧 贈別·其一/杜牧
        贈別·其二/杜牧 金谷園/杜牧 夜上受降城聞笛/李益 玄都觀桃花/劉禹錫 再遊玄都觀/劉禹錫
        晚春/韓愈 春詞/劉禹錫 隴西行/陳陶 題金陵渡/張祜 城東早春/楊巨源 桃花溪/張旭
        月夜/劉方平 春怨/劉方平""",
    R5: """春望/杜甫 山居秋暝/王維 送杜少府之任蜀州/王勃 登岳陽樓/杜甫 旅夜書懷/杜甫
        過故人莊/孟浩然 送友人/李白 月夜憶舍弟/杜甫 次北固山下/王灣 賦得古原草送別/白居易
        望月懷遠/張九齡 題破山寺後禪院/常建 渡荊門送別/李白 終南山/王維 終南別業/王維
        望洞庭湖贈張丞相/孟浩然 天末懷李白/杜甫 月夜/杜甫 在獄詠蟬/駱賓王 蟬/李商隱
        春宿左省/杜甫 聽蜀僧浚彈琴/李白 贈孟浩然/李白 夜泊牛渚懷古/李白 過香積寺/王維
        酬張少府/王維 漢江臨眺/王維 送梓州李使君/王維 歲暮歸南山/孟浩然 與諸子登峴山/孟浩然
        留別王維/孟浩然 喜見外弟又言別/李益 送僧歸日本/錢起 除夜有懷/崔塗 孤雁/崔塗
        雲陽館與韓紳宿別/司空曙 喜外弟盧綸見宿/司空曙 落花/李商隱 風雨/李商隱 北青蘿/李商隱""",
    R7: """登高/杜甫 登黃鶴樓/崔顥 錦瑟/李商隱 無題·相見時難別亦難/李商隱 蜀相/杜甫
        聞官軍收河南河北/杜甫 登金陵鳳凰臺/李白 客至/杜甫 登樓/杜甫 無題·昨夜星辰昨夜風/李商隱
        西塞山懷古/劉禹錫 左遷至藍關示侄孫湘/韓愈 遣悲懷三首·其二/元稹 遣悲懷三首·其一/元稹
        遣悲懷三首·其三/元稹 江村/杜甫 曲江對酒·其二/杜甫 詠懷古蹟·其三/杜甫 閣夜/杜甫
        宿府/杜甫 長沙過賈誼宅/劉長卿 蘇武廟/溫庭筠 貧女/秦韜玉 登柳州城樓寄漳汀封連四州/柳宗元
        隋宮/李商隱 春雨/李商隱 籌筆驛/李商隱 無題·颯颯東風細雨來/李商隱 無題·來是空言去絕蹤/李商隱
        無題·鳳尾香羅薄幾重/李商隱 無題·重幃深下莫愁堂/李商隱 送魏萬之京/李頎 寄李儋元錫/韋應物
        行經華陰/崔顥 望薊門/祖詠 晚次鄂州/盧綸 積雨輞川莊作/王維 曲江對酒·其一/杜甫
        詠懷古蹟·其五/杜甫 秋興八首·其三/杜甫""",
    A5: """月下獨酌四首·其一/李白 望嶽/杜甫 贈衛八處士/杜甫 佳人/杜甫 夢李白·其一/杜甫
        夢李白·其二/杜甫 春思/李白 渭川田家/王維 送別/王維 下終南山過斛斯山人宿置酒/李白
        溪居/柳宗元 感遇·蘭葉春葳蕤/張九齡 感遇·江南有丹橘/張九齡 感遇·孤鴻海上來/張九齡
        西施詠/王維 宿王昌齡隱居/常建 夏日南亭懷辛大/孟浩然 秋登蘭山寄張五/孟浩然 青溪/王維
        尋西山隱者不遇/丘爲 長安遇馮著/韋應物 寄全椒山中道士/韋應物 送楊氏女/韋應物""",
    A7: """登幽州臺歌/陳子昂 金陵酒肆留別/李白 宣州謝脁樓餞別校書叔雲/李白 白雪歌送武判官歸京/岑參
        夜歸鹿門山歌/孟浩然 漁翁/柳宗元 山石/韓愈 琴歌/李頎 走馬川行奉送封大夫出師/岑參
        輪臺歌奉送封大夫出師/岑參 古意/李頎 送陳章甫/李頎 石魚湖上醉歌/元結""",
    YUEFU: """遊子吟/孟郊 出塞·秦時明月漢時關/王昌齡 涼州詞/王之渙 渭城曲/王維
        清平調·雲想衣裳花想容/李白 清平調·一枝紅豔露凝香/李白 清平調·名花傾國兩相歡/李白
        行路難·金樽清酒鬥十千/李白 子夜吳歌·秋歌/李白 金縷衣/佚名 玉階怨/李白 關山月/李白
        塞下曲·月黑雁飛高/盧綸 塞下曲·林暗草驚風/盧綸 長幹行·君家何處住/崔顥
        長幹行·家臨九江水/崔顥 江南曲/李益 長相思·其一/李白 長信怨/王昌齡 秋夜曲/王維
        塞下曲·鷲翎金僕姑/盧綸 塞下曲·野幕敞瓊筵/盧綸 塞上曲·蟬鳴空桑林/王昌齡
        塞下曲·飲馬渡秋水/王昌齡 烈女操/孟郊 子夜吳歌·春歌/李白 子夜吳歌·夏歌/李白
        子夜吳歌·冬歌/李白 長相思·其二/李白 獨不見/沈佺期 古從軍行/李頎""",
    SONG: """飲湖上初晴後雨/蘇軾 遊小園不值/葉紹翁 題臨安邸/林升 觀書有感·其一/朱熹 春日/朱熹
        元日/王安石 梅花/林逋 春宵/蘇軾 春日偶成/程顥 雪梅·其一/盧梅坡 雪梅·其二/盧梅坡
        三衢道中/曾幾 村晚/雷震 冬景/蘇軾 海棠/蘇軾 寒夜/杜小山 田家/范成大 初夏睡起/楊萬里
        約客/趙師秀 清明/王禹偁 春夜/王安石 北山/王安石 泛舟/朱熹 答鍾弱翁/牧童 絕句/志南
        花影/蘇軾 傷春/楊萬里 慶全庵桃花/謝枋得 曉出淨慈寺送林子方/楊萬里 梅/王淇 新竹/陸游 秋思/陸游
        蠶婦吟/謝枋得 春暮/曹豳 夏日/戴敏 村居即事/范成大 湖上/徐元傑""",
}

# Authors whose dynasty the second collection marks wrongly.
DYNASTY_FIX = {"韓愈": "唐", "王駕": "唐", "謝枋得": "宋"}
# Well-known poems the second collection gives to the wrong poet, by first clause:
# (title, author) as the corpus has them -> (title, author) as they are known.
ATTRIBUTION_FIX = {
    ("西湖", "蘇軾", "畢竟西湖六月中"): ("曉出淨慈寺送林子方", "楊萬里"),
    ("有約", "司馬光", "黃梅時節家家雨"): ("約客", "趙師秀"),
    ("絕句", "僧志安", "古木陰中系短篷"): ("絕句", "志南"),
}

# The corpus was converted from simplified characters by machine, and where one simplified
# character stands for several traditional ones the converter often chose wrongly (松 as 鬆,
# 乾 as 幹, 斗 as 鬥, 余 as 餘 ...). Each entry is a piece of one poem's text, as the corpus has
# it, and the same piece as it is read; every entry must occur exactly once in the texts
# written, so a fix hits only the line it names and an entry the corpus no longer has stops
# the run. Titles are left as the corpus has them: leaderboards and players' records are kept
# by title. Forms that traditional print accepts either way (卷/捲, 采/採, 才/纔, 涌/湧, 回/迴,
# 嘆/歎, 閒/閑, 利慾) are left alone.
TEXT_FIXES = [
    # 乾, dry (幹 is a trunk or a deed)
    ("淚不幹", "淚不乾"), ("淚痕幹", "淚痕乾"), ("淚始幹", "淚始乾"),
    # 長干, the lanes of Jinling the ballad is named after
    ("同是長幹人", "同是長干人"),
    # 斗, the Dipper and the measure (鬥 is to fight or vie: 鬥芳菲 and 鬥畫長 stay)
    ("闌干南鬥斜", "闌干南斗斜"), ("隔山望南鬥", "隔山望南斗"), ("銷愁鬥幾千", "銷愁斗幾千"),
    ("大如鬥", "大如斗"),
    # 咸, the capital 咸陽 and "all" (鹹 is salty)
    ("俯鹹京", "俯咸京"), ("鹹言意氣", "咸言意氣"),
    # 鐘, a bell (鍾 stays in 龍鍾, 鍾神秀 and the surname)
    ("霜鍾", "霜鐘"), ("暮天鍾", "暮天鐘"), ("聽鍾未眠", "聽鐘未眠"), ("殘鍾廣陵", "殘鐘廣陵"),
    # 髮, hair
    ("發衝冠", "髮衝冠"), ("直如發", "直如髮"), ("不插發", "不插髮"), ("散發乘夕涼", "散髮乘夕涼"),
    ("散發弄扁舟", "散髮弄扁舟"),
    # 發, to rise: the mood rises with the clear autumn
    ("興是清秋髮", "興是清秋發"),
    # 里, a distance and 錦里, 田里 (裏, inside, stays in 花裏, 竹裏 ...)
    ("十裏揚州", "十里揚州"), ("數裏入雲", "數里入雲"), ("幾萬裏", "幾萬里"), ("六七裏", "六七里"),
    ("錦裏經祠廟", "錦里經祠廟"), ("思田裏", "思田里"),
    # 松, the pine (鬆 is loose)
    ("明月鬆間照", "明月松間照"), ("萬壑鬆", "萬壑松"), ("臥鬆雲", "臥松雲"),
    ("鬆月夜窗虛", "松月夜窗虛"), ("鬆際露微月", "松際露微月"), ("深鬆裏", "深松裏"),
    ("鬆聲晚窗", "松聲晚窗"), ("鬆月生夜涼", "松月生夜涼"), ("巖扉鬆徑", "巖扉松徑"),
    ("時見鬆櫪", "時見松櫪"),
    # 云, to say
    ("孰雲網恢恢", "孰云網恢恢"), ("孰雲吾道非", "孰云吾道非"), ("自雲良家", "自云良家"),
    # 余, I
    ("餘亦能高詠", "余亦能高詠"), ("嗟餘聽鼓", "嗟余聽鼓"), ("餘亦謝時去", "余亦謝時去"),
    ("餘亦乘舟", "余亦乘舟"), ("不識餘心樂", "不識余心樂"),
    # 征, to march (徵 is to summon)
    ("一夜徵人", "一夜征人"), ("萬里徵", "萬里征"), ("西出徵", "西出征"), ("絮徵袍", "絮征袍"),
    # 繫, to tie
    ("只系垂楊", "只繫垂楊"), ("一系故園", "一繫故園"), ("陰中系短篷", "陰中繫短篷"),
    # 制, to subdue
    ("安禪製毒龍", "安禪制毒龍"),
    # 欲, about to (慾 is desire)
    ("行人慾斷魂", "行人欲斷魂"), ("日色慾盡", "日色欲盡"),
    # 鬚, a beard
    ("須如蝟毛", "鬚如蝟毛"),
    # 淒, cold (悽, grieved, stays in 悽悽去親愛)
    ("霜悽萬樹", "霜淒萬樹"), ("微霜悽悽", "微霜淒淒"),
    # 複道, the covered way between palace halls
    ("分明覆道", "分明複道"),
    # 梁甫吟, the song of Mount Liangfu (樑, a beam, stays in 樑上燕 and 屋樑)
    ("聊爲樑甫吟", "聊爲梁甫吟"),
]

CLAUSE_MARKS = "，；。！？"
CUT_MARKS = "，,；！？。"
# The punctuation marks that the game shows as fixed tiles.
PUNCTUATION = set("：，。‧、！？【】《》「」『』“”；")
FORBIDDEN_IN_NAMES = ("|", ",", "\u3000", "&921", " ")
ASCII_TO_FULL = str.maketrans(",?!;:", "，？！；：")
NOTE = re.compile(r"[（(][^（()）]*[)）]")


def is_ideograph(c):
    o = ord(c)
    return 0x3400 <= o <= 0x4DBF or 0x4E00 <= o <= 0x9FFF or 0xF900 <= o <= 0xFAFF


# --- the game's cutting -------------------------------------------------------------------

def mark_clauses(text):
    for m in CLAUSE_MARKS:
        text = text.replace(m, m + "|")
    return text.replace("|」", "」|").replace("|』", "』|")


def game_pieces(text):
    """The pieces the game cuts the text into; the last one is never played."""
    if "」" in text:
        return mark_clauses(text).split("|")
    return re.split("[" + CUT_MARKS + "]", text)


def problems(title, author, text):
    """Why a poem would not play, or [] when it plays."""
    out = []
    if not title or not author:
        out.append("title or author missing")
    for name in (title, author):
        for bad in FORBIDDEN_IN_NAMES:
            if bad in name:
                out.append("name %r holds %r" % (name, bad))
    if "|" in text or "&921" in text:
        out.append("text holds a separator")
    if not re.search("[" + CLAUSE_MARKS + "][」』]?$", text):
        out.append("text does not end with a clause mark")
    parts = game_pieces(text)[:-1]
    if any(not p for p in parts):
        out.append("empty part")
    if any(len(p) < 2 or all(c in PUNCTUATION for c in p[:-1]) for p in parts if p):
        out.append("a part gives no decoy")
    if len(parts) > MAX_PARTS:
        out.append("%d parts" % len(parts))
    stray = sorted({c for c in text if not is_ideograph(c) and c not in PUNCTUATION})
    if stray:
        out.append("stray characters %r" % "".join(stray))
    return out


# --- reading and cleaning -------------------------------------------------------------------

def clean_text(raw):
    text = raw
    while True:
        stripped = NOTE.sub("", text)
        if stripped == text:
            break
        text = stripped
    text = text.translate(ASCII_TO_FULL)
    return re.sub(r"\s+", "", text)


def clean_name(raw):
    name = re.sub(r"\s+", "", raw or "")
    # 觀書有感（其一） is written like the first collection's titles: 觀書有感·其一.
    return re.sub(r"[（(](其[一二三四五六七八九十]+)[)）]$", r"·\1", name)


def form_of(text):
    """Q5, Q7, R5 or R7 for a regular quatrain or regulated poem, None otherwise."""
    parts = game_pieces(text)[:-1]
    lengths = {len(p) for p in parts}
    if len(lengths) != 1 or not all(is_ideograph(c) for p in parts for c in p):
        return None
    n = lengths.pop()
    table = {(4, 5): Q5, (4, 7): Q7, (8, 5): R5, (8, 7): R7}
    return table.get((len(parts), n))


class Poem:
    def __init__(self, title, author, dynasty, tag, text, source):
        self.title, self.author, self.dynasty = title, author, dynasty
        self.tag, self.text, self.source = tag, text, source
        self.theme = None
        first = self.clauses()[0] if self.clauses() else ""
        self.title, self.author = ATTRIBUTION_FIX.get((title, author, first), (title, author))

    def key(self):
        return self.title + "/" + self.author

    def clauses(self):
        return game_pieces(self.text)[:-1]


def read_collection(path, source):
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    poems = []
    for section in data["content"]:
        tag = section["type"]
        for entry in section["content"]:
            author = clean_name(entry.get("author"))
            dynasty = "唐" if source == "tang" else ""
            m = re.match(r"^[（(](.)[)）](.*)$", author)
            if m:
                dynasty, author = m.group(1), m.group(2)
            dynasty = DYNASTY_FIX.get(author, dynasty) if source == "qian" else dynasty
            title = clean_name(entry.get("chapter"))
            paragraphs = entry["paragraphs"]
            if paragraphs and isinstance(paragraphs[0], dict):
                # Poems of one title in several pieces (其一, 其二 ...) become poems of their own.
                for sub in paragraphs:
                    poems.append(Poem(title + "·" + clean_name(sub["subchapter"]), author, dynasty,
                                      tag, clean_text("".join(sub["paragraphs"])), source))
            else:
                poems.append(Poem(title, author, dynasty, tag, clean_text("".join(paragraphs)), source))
    return poems


def theme_of(poem):
    if poem.source == "tang":
        fixed = {"五言古詩": A5, "七言古詩": A7, "樂府": YUEFU}
        if poem.tag in fixed:
            return fixed[poem.tag]
        return form_of(poem.text)
    if poem.dynasty == "宋":
        return SONG
    if poem.dynasty == "唐":
        return form_of(poem.text)
    return None


def same_poem(a, b):
    if a.author != b.author:
        return False
    ca, cb = a.clauses(), b.clauses()
    return bool(ca and cb) and (ca[0] == cb[0] or ca[-1] == cb[-1])


def build(package, verbose):
    base = os.path.join(package, "dist", "mengxue")
    corpus = (read_collection(os.path.join(base, "tangshisanbaishou.json"), "tang")
              + read_collection(os.path.join(base, "qianjiashi.json"), "qian"))
    log = (lambda *a: print(*a, file=sys.stderr)) if verbose else (lambda *a: None)

    kept = []
    for poem in corpus:
        why = problems(poem.title, poem.author, poem.text)
        if why:
            log("left out %s: %s" % (poem.key(), "; ".join(why)))
            continue
        poem.theme = theme_of(poem)
        if poem.theme is None:
            log("left out %s: no theme (%s, %s)" % (poem.key(), poem.dynasty or "?", poem.tag))
            continue
        twin = next((k for k in kept if same_poem(k, poem)), None)
        if twin:
            log("left out %s: same poem as %s" % (poem.key(), twin.key()))
            continue
        kept.append(poem)

    themes = []
    used_titles = set()
    for t in range(len(THEMES)):
        pool = [p for p in kept if p.theme == t]
        famous = FAMOUS[t].split()
        for name in famous:
            if not any(p.key() == name for p in pool):
                print("warning: famous poem %s not found in theme %s" % (name, THEMES[t][0]),
                      file=sys.stderr)
        rank = {name: i for i, name in enumerate(famous)}
        pool.sort(key=lambda p: rank.get(p.key(), len(rank)))  # stable: corpus order after
        chosen = pool[:MAX_POEMS]
        if len(chosen) < MIN_POEMS:
            sys.exit("theme %s has only %d poems" % (THEMES[t][0], len(chosen)))
        for p in chosen:
            # Leaderboards are kept by title, so every title is made unique in the library;
            # a repeated one gets its first clause, as the corpus itself names 無題 poems.
            if p.title in used_titles:
                p.title = p.title + "·" + p.clauses()[0]
            assert p.title not in used_titles and not problems(p.title, p.author, p.text)
            used_titles.add(p.title)
        themes.append(chosen)
    # After the titles are made: a title taken from a first clause keeps the corpus's characters.
    apply_text_fixes([p for chosen in themes for p in chosen], TEXT_FIXES)
    assert not any(problems(p.title, p.author, p.text) for chosen in themes for p in chosen)
    return themes


def apply_text_fixes(poems, fixes):
    """Corrects the poems' texts by the table; stops on an entry that is not in exactly one place."""
    for wrong, right in fixes:
        if len(wrong) != len(right) or wrong == right:
            sys.exit("text fix %s -> %s: not a change of characters in place" % (wrong, right))
        places = sum(p.text.count(wrong) for p in poems)
        if places != 1:
            sys.exit("text fix %s -> %s matches %s" % (
                wrong, right, "nothing" if places == 0 else "%d places" % places))
        poem = next(p for p in poems if wrong in p.text)
        poem.text = poem.text.replace(wrong, right)


def write(themes, out_dir):
    os.makedirs(out_dir, exist_ok=True)
    for t, poems in enumerate(themes):
        lines = ["%s|%s" % THEMES[t]]
        lines += ["%s\u3000%s|%s" % (p.title, p.author, p.text) for p in poems]
        path = os.path.join(out_dir, "Data%d_1.txt" % (t + 1))
        with open(path, "w", encoding="utf-8", newline="\n") as f:
            f.write("\n".join(lines) + "\n")
        print("%s: %d poems" % (path, len(poems)))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description="Write the eight theme files from chinese-poetry.")
    ap.add_argument("package", help="directory of the chinese-poetry 2.0.1 npm package")
    ap.add_argument("--out", default=os.path.join(here, "..", "..", "assets"), help="output directory")
    ap.add_argument("-v", "--verbose", action="store_true", help="say why poems are left out")
    args = ap.parse_args()
    write(build(args.package, args.verbose), os.path.normpath(args.out))


if __name__ == "__main__":
    main()
