// A program's ParseCommandLine fed argument vectors cut from the fuzz input:
// keys, values and junk in any order, empty and 300-character arguments,
// any bytes. Every result is checked against a reading of the same
// arguments done here from the rules of the command line, and a value
// refused by -le or -cs against the message the parse must print. Built
// once per program, with FUZZ_OSTREL or FUZZ_PELLIK.
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "numbertext.h"
#include "testutil.h"
#include "words.h"

namespace {

enum Kind { kHelp, kName, kDeclaredName, kQualifiers, kItems, kArraySize, kFill, kCrcType, kNumber, kConsoleMode,
            kHeaderName, kCrcForm, kArrayForm, kCrcOrder, kLineEnds, kCStyle };

// How the reference reads one key's value, and for a text key (kName,
// kDeclaredName, kQualifiers, kHeaderName) the setting the value goes into.
// A kDeclaredName is a name the generated code declares (-an, -fn): any
// text but the empty one. A kNumber (-ci, -cp, -cb, -ce, -lp, -ba) takes
// any whole 32-bit number, the empty text (0) included, into its setting
// and notes it as given where the program keeps that (-ba it does not).
struct Reading
{
    const char *key;
    Kind kind;
    char *text;
    uint32_t *number = nullptr;
    int *given = nullptr;
};

// One reading for every key the program takes. A key added to the
// program's table needs its reading here: the target stops before its
// first input while one is missing (CheckReadings).
#if defined(FUZZ_OSTREL)
const Reading kReadings[] = {
    {"-h", kHelp, nullptr},           {"-sn", kName, szSourceName},  {"-tn", kName, szTargetName},
    {"-ir", kItems, nullptr},         {"-an", kDeclaredName, szArrayName}, {"-aq", kQualifiers, szArrayQualifiers},
    {"-as", kArraySize, nullptr},     {"-fv", kFill, nullptr},       {"-ct", kCrcType, nullptr},
    {"-ci", kNumber, nullptr, &dwCrcIni, &bCrcIniGiven}, {"-cm", kConsoleMode, nullptr}, {"-hn", kHeaderName, szHeaderName},
    {"-cf", kCrcForm, nullptr},         {"-af", kArrayForm, nullptr},  {"-co", kCrcOrder, nullptr},
    {"-cp", kNumber, nullptr, &dwCrcPosition, &bCrcPositionGiven},
    {"-cb", kNumber, nullptr, &dwCheckBegin, &bCheckBeginGiven},
    {"-ce", kNumber, nullptr, &dwCheckEnd, &bCheckEndGiven},
    {"-lp", kNumber, nullptr, &dwLengthPosition, &bLengthPositionGiven},
    {"-ba", kNumber, nullptr, &dwBaseAddress},
    {"-le", kLineEnds, nullptr},      {"-cs", kCStyle, nullptr},
};
const bool kPellik = false;
#else
const Reading kReadings[] = {
    {"-h", kHelp, nullptr},      {"-un", kName, szUnitName},  {"-ir", kItems, nullptr},
    {"-an", kDeclaredName, szArrayName}, {"-fn", kDeclaredName, szFuncName},  {"-dq", kQualifiers, szDataQualifiers},
    {"-ct", kCrcType, nullptr},  {"-cm", kConsoleMode, nullptr}, {"-hn", kHeaderName, szHeaderName},
    {"-le", kLineEnds, nullptr}, {"-cs", kCStyle, nullptr},
};
const bool kPellik = true;
#endif
const size_t kReadingCount = CountOf(kReadings);

// The reading of each key of the program's table, in the table's order.
const Reading *g_pKeyReadings[kReadingCount];

// Every key of the program's table has a reading and every reading a key
// of the table; else the target stops with the key named.
void CheckReadings()
{
    bool used[kReadingCount] = {};
    bool ok = (size_t)g_nKeys == kReadingCount;
    for (int k = 0; k < g_nKeys; k++)
    {
        const Reading *reading = nullptr;
        for (size_t i = 0; i < kReadingCount; i++)
            if (strcmp(kReadings[i].key, g_Keys[k].szKey) == 0)
                reading = &kReadings[i];
        if (reading == nullptr)
        {
            fprintf(stderr, "fuzz reference: no reading for the program's key %s\n", g_Keys[k].szKey);
            abort();
        }
        used[reading - kReadings] = true;
        if (ok)
            g_pKeyReadings[k] = reading;
    }
    for (size_t i = 0; i < kReadingCount; i++)
        if (!used[i])
        {
            fprintf(stderr, "fuzz reference: the program has no key %s\n", kReadings[i].key);
            abort();
        }
    if (!ok)
    {
        fprintf(stderr, "fuzz reference: the program's table has %d keys, the reference %zu\n", g_nKeys,
                kReadingCount);
        abort();
    }
}

// The settings a parse can change.
struct Settings
{
    std::string texts[kReadingCount];
    uint32_t numbers[kReadingCount] = {};
    bool numbersGiven[kReadingCount] = {};
    uint32_t items = 0;
    uint32_t arraySize = 0;
    uint32_t fill = 0;
    int crcForm = 0;  // 0 register, 1 catalogue
    int arrayForm = 0;  // 0 list, 1 string, 2 binary, 3 ihex, 4 srec
    int crcOrder = 0;   // 0 low byte first, 1 high
    int lineEnds = 0;   // 0 each file its own, 1 CR, 2 LF, 3 CR LF
    int cStyle = 0;     // 0 classic, 1 ISO
    const CRC_Model *model = nullptr;
    int helpTopic = 0;

    bool operator==(const Settings &o) const
    {
        for (size_t i = 0; i < kReadingCount; i++)
            if (texts[i] != o.texts[i] || numbers[i] != o.numbers[i] || numbersGiven[i] != o.numbersGiven[i])
                return false;
        return items == o.items && arraySize == o.arraySize && fill == o.fill && crcForm == o.crcForm &&
               arrayForm == o.arrayForm &&
               crcOrder == o.crcOrder && lineEnds == o.lineEnds && cStyle == o.cStyle && model == o.model &&
               helpTopic == o.helpTopic;
    }
};

Settings Take()
{
    Settings s;
    for (size_t i = 0; i < kReadingCount; i++)
    {
        if (kReadings[i].text != nullptr)
            s.texts[i] = kReadings[i].text;
        if (kReadings[i].number != nullptr)
        {
            s.numbers[i] = *kReadings[i].number;
            s.numbersGiven[i] = kReadings[i].given != nullptr && *kReadings[i].given != 0;
        }
    }
    s.items = dwItemsInRow;
#if defined(FUZZ_OSTREL)
    s.arraySize = dwArraySize;
    s.fill = bFillValue;
    s.crcForm = nCrcForm == CRC_FORM_CATALOGUE ? 1 : 0;
    s.arrayForm = nArrayForm == ARRAY_FORM_STRING ? 1 : nArrayForm == ARRAY_FORM_BINARY ? 2
                : nArrayForm == ARRAY_FORM_IHEX ? 3 : nArrayForm == ARRAY_FORM_SREC ? 4 : 0;
    s.crcOrder = nCrcOrder == CRC_ORDER_HIGH ? 1 : 0;
#endif
    s.lineEnds = nLineEnds == LINE_ENDS_CR ? 1 : nLineEnds == LINE_ENDS_LF ? 2 : nLineEnds == LINE_ENDS_CRLF ? 3 : 0;
    s.cStyle = nCStyle == C_STYLE_ISO ? 1 : 0;
    s.model = pCrcModel;
    s.helpTopic = nHelpTopic;
    return s;
}

const CRC_Model *FindModelByName(const std::string &name)
{
    for (int i = 0; i < CRC_MODEL_COUNT; i++)
        if (name == g_CRC_Models[i].szName)
            return &g_CRC_Models[i];
    return nullptr;
}

// A qualifiers value is any text without a control character: no byte
// below 0x20, no 0x7F (DEL). The empty text is the setting's default, "not
// given".
bool QualifiersAllowed(const std::string &text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return false;
    return true;
}

// A header name leaves a prefix when its file name (after the last "/")
// holds something before its last ".". The empty text is "not given".
bool HeaderNameAllowed(const std::string &text)
{
    if (text.empty())
        return true;
    std::string file = text.substr(text.rfind('/') == std::string::npos ? 0 : text.rfind('/') + 1);
    return !file.empty() && file.rfind('.') != 0;
}

// The name a C declarator text declares: its last identifier, where an
// identifier is a run of letters, digits, "_", "$" and bytes from 0x80 up
// that starts with no digit, outside string and character literals and
// comments.
std::string LastIdentifier(const std::string &text)
{
    auto nameByte = [](unsigned char c) { return isalnum(c) || c == '_' || c == '$' || c >= 0x80; };
    std::string last;
    size_t i = 0;
    while (i < text.size())
    {
        if (text.compare(i, 2, "/*") == 0)
        {
            size_t close = text.find("*/", i + 2);
            i = close == std::string::npos ? text.size() : close + 2;
        }
        else if (text.compare(i, 2, "//") == 0)
            i = text.size();
        else if (text[i] == '"' || text[i] == '\'')
        {
            char quote = text[i++];
            while (i < text.size() && text[i] != quote)
                i += text[i] == '\\' && i + 1 < text.size() ? 2 : 1;
            i = i < text.size() ? i + 1 : i;
        }
        else if (nameByte((unsigned char)text[i]))
        {
            size_t start = i;
            while (i < text.size() && nameByte((unsigned char)text[i]))
                i++;
            if (!isdigit((unsigned char)text[start]))
                last = text.substr(start, i - start);
        }
        else
            i++;
    }
    return last;
}

// The table maker's table must not be named as the function or one of the
// parameters of the model's width; a model of a width without a C type
// (24 bits) has no function, and any name passes.
bool TableNameAllowed(const Settings &s)
{
    std::string start;
    switch (s.model->bWidth)
    {
    case 8: start = "bIniValue"; break;
    case 16: start = "wIniValue"; break;
    case 32: start = "dwIniValue"; break;
    default: return true;
    }
    std::string array, function;
    for (size_t i = 0; i < kReadingCount; i++)
    {
        if (strcmp(kReadings[i].key, "-an") == 0)
            array = LastIdentifier(s.texts[i]);
        if (strcmp(kReadings[i].key, "-fn") == 0)
            function = s.texts[i];
    }
    return array != function && array != start && array != "lpData" && array != "nDataLen";
}

// The place of arg among the words a key takes; -1 for any other value,
// with the message its refusal prints, "Program error: argument for key
// <key> (<what>) is invalid! <value>" and CR LF, in *message.
int WordIndex(const std::string &arg, std::initializer_list<const char *> words, const char *key,
              std::string *message)
{
    int index = 0;
    for (const char *word : words)
    {
        if (arg == word)
            return index;
        index++;
    }
    *message = std::string("Program error: argument for key ") + key + " is invalid! " + arg + "\r\n";
    return -1;
}

// Reads the arguments as the command line's rules say; returns whether the
// parse is accepted and updates *s as an accepted parse would. A refusal
// whose message the reference knows puts that message into *message.
bool Reference(const std::vector<std::string> &args, Settings *s, std::string *message)
{
    if (kPellik && args.size() <= 1)
        return false;
    int waiting = -1;
    bool crcGiven = false;
    for (size_t n = 1; n < args.size(); n++)
    {
        const std::string &arg = args[n];
        if (waiting < 0)
        {
            for (size_t i = 0; i < kReadingCount && waiting < 0; i++)
                if (arg == kReadings[i].key)
                    waiting = (int)i;
            if (waiting < 0)
                return false;
            continue;
        }
        const Reading &key = kReadings[waiting];
        size_t index = (size_t)waiting;
        waiting = -1;
        if (arg.size() >= 256)
            return false;
        testutil::Strtoul32Result number = testutil::Strtoul32(arg);
        bool whole = number.end == arg.size() && !number.range;
        uint32_t v = number.value;
        switch (key.kind)
        {
        case kHelp:
            s->helpTopic = arg == "crc" ? 1 : 0;
            return false;
        case kName:
            s->texts[index] = arg;
            break;
        case kDeclaredName:
            if (arg.empty())
                return false;
            s->texts[index] = arg;
            break;
        case kQualifiers:
            if (!QualifiersAllowed(arg))
                return false;
            s->texts[index] = arg;
            break;
        case kItems:
            if (!whole || v == 0 || v >= 256)
                return false;
            s->items = v;
            break;
        case kArraySize:
            if (!whole || v == 0)
                return false;
            s->arraySize = v;
            break;
        case kFill:
            if (!whole || v > 255)
                return false;
            s->fill = v;
            break;
        case kNumber:
            if (!whole)
                return false;
            s->numbers[index] = v;
            s->numbersGiven[index] = kReadings[index].given != nullptr;
            break;
        case kConsoleMode:
            // The mode itself is read before the parse, from the key
            // positions; the parse only checks the value.
            if (arg != "full" && arg != "quiet")
                return false;
            break;
        case kHeaderName:
            if (!HeaderNameAllowed(arg))
                return false;
            s->texts[index] = arg;
            break;
        case kCrcForm:
            if (arg != "register" && arg != "catalogue")
                return false;
            s->crcForm = arg == "catalogue" ? 1 : 0;
            break;
        case kArrayForm:
            if (arg != "list" && arg != "string" && arg != "binary" && arg != "ihex" && arg != "srec")
                return false;
            s->arrayForm = arg == "string" ? 1 : arg == "binary" ? 2 : arg == "ihex" ? 3 : arg == "srec" ? 4 : 0;
            break;
        case kCrcOrder:
            if (arg != "low" && arg != "high")
                return false;
            s->crcOrder = arg == "high" ? 1 : 0;
            break;
        case kLineEnds:
            s->lineEnds = WordIndex(arg, {"cr", "lf", "crlf"}, "-le (line ends)", message) + 1;
            if (s->lineEnds == 0)
                return false;
            break;
        case kCStyle:
            s->cStyle = WordIndex(arg, {"classic", "iso"}, "-cs (C style)", message);
            if (s->cStyle < 0)
                return false;
            break;
        case kCrcType:
            s->model = FindModelByName(arg);
            if (s->model == nullptr)
                return false;
            crcGiven = true;
            break;
        }
    }
    if (kPellik)
        return crcGiven && TableNameAllowed(*s);
    return waiting < 0;
}

std::string Piece(FuzzedDataProvider &fdp)
{
    return kPieces[fdp.ConsumeIntegralInRange<size_t>(0, CountOf(kPieces) - 1)];
}

// A text value built from a few of the pieces (qualifier words and edge
// bytes, pieces of header names), or any bytes at all.
template <size_t N>
std::string PiecesValue(FuzzedDataProvider &fdp, const char *const (&pieces)[N])
{
    if (fdp.ConsumeIntegralInRange<int>(0, 3) == 0)
        return fdp.ConsumeRandomLengthString(40);
    std::string text;
    for (int n = fdp.ConsumeIntegralInRange<int>(0, 4); n > 0; n--)
        text += pieces[fdp.ConsumeIntegralInRange<size_t>(0, N - 1)];
    return text;
}

// A number near the limits of the keys, in a form the command line reads.
std::string NumberNearLimits(FuzzedDataProvider &fdp)
{
    uint32_t value = fdp.ConsumeBool() ? fdp.ConsumeIntegralInRange<uint32_t>(0, 300) : fdp.ConsumeIntegral<uint32_t>();
    return NumberText(fdp.ConsumeIntegralInRange<int>(0, NUMBER_FORMS - 1), value);
}

// A value of the kind the key takes, often a good one.
std::string ValueFor(FuzzedDataProvider &fdp, Kind kind)
{
    switch (kind)
    {
    case kHelp: return fdp.ConsumeBool() ? kHelpWords[0] : Piece(fdp);
    case kName: return fdp.ConsumeRandomLengthString(40);
    case kDeclaredName: return PiecesValue(fdp, kNamePieces);
    case kQualifiers: return PiecesValue(fdp, kQualifierPieces);
    case kCrcType:
    {
        // Now and then a name the catalogue does not have.
        int index = fdp.ConsumeIntegralInRange<int>(0, CRC_MODEL_COUNT);
        return index < CRC_MODEL_COUNT ? std::string(g_CRC_Models[index].szName) : Piece(fdp);
    }
    case kConsoleMode:
    case kCrcForm:
    case kArrayForm:
    case kCrcOrder:
    case kLineEnds:
    case kCStyle: return kModeWords[fdp.ConsumeIntegralInRange<size_t>(0, CountOf(kModeWords) - 1)];
    case kHeaderName: return PiecesValue(fdp, kHeaderPieces);
    default: return NumberNearLimits(fdp);
    }
}

// One or two arguments: a key with a value of its kind, or anything at all.
void CutArguments(FuzzedDataProvider &fdp, std::vector<std::string> *args)
{
    switch (fdp.ConsumeIntegralInRange<int>(0, 11))
    {
    case 0: case 1: case 2: case 3: case 4:
    {
        const Reading &key = *g_pKeyReadings[fdp.ConsumeIntegralInRange<size_t>(0, kReadingCount - 1)];
        args->push_back(key.key);
        args->push_back(ValueFor(fdp, key.kind));
        return;
    }
    case 5: args->push_back(g_pKeyReadings[fdp.ConsumeIntegralInRange<size_t>(0, kReadingCount - 1)]->key); return;
    case 6: args->push_back(""); return;
    case 7:
        args->push_back(
            std::string(fdp.ConsumeIntegralInRange<size_t>(250, 300), (char)fdp.ConsumeIntegralInRange<int>(1, 255)));
        return;
    case 8: args->push_back(ValueFor(fdp, kCrcType)); return;
    case 9:
    {
        std::string text;
        for (int n = fdp.ConsumeIntegralInRange<int>(1, 5); n > 0; n--)
            text += Piece(fdp);
        args->push_back(text);
        return;
    }
    default: args->push_back(fdp.ConsumeRandomLengthString(300)); return;
    }
}

// Standard output, where the parser's messages go, is a file of its own
// (already removed from its folder), emptied before each parse.
void ClearConsole()
{
    fflush(stdout);
    if (ftruncate(STDOUT_FILENO, 0) != 0 || lseek(STDOUT_FILENO, 0, SEEK_SET) != 0)
        abort();
}

// What the parse printed.
std::string ReadConsole()
{
    fflush(stdout);
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    for (off_t at = 0; (got = pread(STDOUT_FILENO, buffer, sizeof(buffer), at)) > 0; at += got)
        text.append(buffer, (size_t)got);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The parser's messages go to standard output, a file under TMPDIR; the
    // fuzzer reports on standard error.
    const char *szTemp = getenv("TMPDIR");
    std::string pattern = std::string(szTemp != nullptr && *szTemp != '\0' ? szTemp : "/tmp") + "/ostrel-fuzz-XXXXXX";
    int consoleFd = mkstemp(pattern.data());
    if (consoleFd < 0 || unlink(pattern.c_str()) != 0 || dup2(consoleFd, STDOUT_FILENO) < 0)
        abort();
    close(consoleFd);
    CheckReadings();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider fdp(data, size);
    std::vector<std::string> args = {"prog"};
    while (fdp.remaining_bytes() > 0 && args.size() < 40)
        CutArguments(fdp, &args);
    for (std::string &arg : args)
        arg = std::string(arg.c_str());  // argv strings end at a NUL
    std::vector<char *> argv = testutil::ArgumentVector(args);

    ResetSettings();
    Settings expected = Take();
    std::string message;
    bool accepted = Reference(args, &expected, &message);
    ClearConsole();
    int result = ParseCommandLine((int)args.size(), argv.data());

    if (result != (accepted ? 1 : 0))
        __builtin_trap();
    if (!message.empty() && ReadConsole() != message)
        __builtin_trap();
    Settings seen = Take();
    if (seen.helpTopic != expected.helpTopic)
        __builtin_trap();
    if (accepted && !(seen == expected))
        __builtin_trap();
    return 0;
}
