#include "server_dialect.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace isql {
namespace {

enum class Kind { Word, Literal, Other };

struct Token {
    Kind kind;
    size_t begin, end;  // in the statement
};

bool IsWordStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool IsWordChar(char c) {
    return IsWordStart(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '$';
}

bool SameWord(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == y;
           });
}

// Words, literals, quoted names and single characters. Blanks and comments make no token; all
// of it is copied unchanged unless an edit names it.
std::vector<Token> Tokens(std::string_view sql) {
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (sql.substr(i, 2) == "--") {
            const size_t end = sql.find('\n', i);
            i = end == std::string_view::npos ? sql.size() : end + 1;
        } else if (sql.substr(i, 2) == "/*") {
            const size_t end = sql.find("*/", i + 2);
            i = end == std::string_view::npos ? sql.size() : end + 2;
        } else if (c == '\'' || c == '"') {
            size_t j = i + 1;
            while (j < sql.size()) {
                if (sql[j] == c) {
                    if (j + 1 < sql.size() && sql[j + 1] == c) {
                        j += 2;  // a doubled quote stands for itself
                        continue;
                    }
                    break;
                }
                ++j;
            }
            const size_t end = std::min(j + 1, sql.size());
            if (c == '\'') {
                tokens.push_back({Kind::Literal, i, end});
            } else {
                tokens.push_back({Kind::Other, i, end});
            }
            i = end;
        } else if (IsWordStart(c)) {
            size_t j = i + 1;
            while (j < sql.size() && IsWordChar(sql[j])) {
                ++j;
            }
            tokens.push_back({Kind::Word, i, j});
            i = j;
        } else {
            tokens.push_back({Kind::Other, i, i + 1});
            ++i;
        }
    }
    return tokens;
}

}  // namespace

std::string TranslateForServer(std::string_view sql) {
    const std::vector<Token> tokens = Tokens(sql);
    auto text = [&](size_t k) {
        return k < tokens.size() ? sql.substr(tokens[k].begin, tokens[k].end - tokens[k].begin)
                                 : std::string_view();
    };
    auto isWord = [&](size_t k, std::string_view word) {
        return k < tokens.size() && tokens[k].kind == Kind::Word && SameWord(text(k), word);
    };
    const bool definition = (isWord(0, "create") || isWord(0, "alter")) && isWord(1, "table");

    // Edits as (position, characters replaced, new text), in order.
    struct Edit {
        size_t at, length;
        std::string with;
    };
    std::vector<Edit> edits;
    for (size_t k = 0; k < tokens.size(); ++k) {
        const bool typeFollows = text(k + 1) == "(";
        if (definition && typeFollows && isWord(k, "number")) {
            edits.push_back({tokens[k].begin, tokens[k].end - tokens[k].begin, "numeric"});
        } else if (definition && typeFollows && isWord(k, "char")) {
            edits.push_back({tokens[k].begin, tokens[k].end - tokens[k].begin, "varchar"});
            // After the parenthesis that closes the type's own.
            size_t close = k + 1;
            for (int depth = 0; close < tokens.size(); ++close) {
                depth += text(close) == "(" ? 1 : text(close) == ")" ? -1 : 0;
                if (depth == 0) {
                    break;
                }
            }
            if (close < tokens.size()) {
                edits.push_back({tokens[close].end, 0, " collate \"C\""});
            }
        } else if (isWord(k, "like")) {
            edits.push_back({tokens[k].begin, tokens[k].end - tokens[k].begin, "ilike"});
            // Only a plain literal pattern takes the escape clause: after an expression it
            // would bind to the wrong operand.
            const std::string_view after = text(k + 2);
            const bool patternEnds = k + 2 >= tokens.size() || after == ";" || after == ")" ||
                                     after == "," || tokens[k + 2].kind == Kind::Word;
            if (k + 1 < tokens.size() && tokens[k + 1].kind == Kind::Literal && patternEnds &&
                !isWord(k + 2, "escape")) {
                edits.push_back({tokens[k + 1].end, 0, " escape ''"});
            }
        }
    }
    // An insertion after a closing parenthesis may come after edits found later.
    std::stable_sort(edits.begin(), edits.end(),
                     [](const Edit& a, const Edit& b) { return a.at < b.at; });
    std::string out;
    out.reserve(sql.size() + 32 * edits.size());
    size_t at = 0;
    for (const Edit& e : edits) {
        out.append(sql.substr(at, e.at - at));
        out += e.with;
        at = e.at + e.length;
    }
    out.append(sql.substr(at));
    return out;
}

std::string HideSecrets(std::string text, const std::vector<std::string>& secrets) {
    std::vector<std::string> sorted = secrets;
    // Longer first, so that a secret inside another is not hidden by halves.
    std::sort(sorted.begin(), sorted.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& secret : sorted) {
        if (secret.empty()) {
            continue;
        }
        size_t from = 0;
        while ((from = text.find(secret, from)) != std::string::npos) {
            const size_t end = from + secret.size();
            const bool whole = (from == 0 || !IsWordChar(text[from - 1])) &&
                               (end == text.size() || !IsWordChar(text[end]));
            if (whole) {
                text.replace(from, secret.size(), "[hidden]");
                from += 8;
            } else {
                from = end;
            }
        }
    }
    return text;
}

std::string ConnectionFailureReason(std::string_view message,
                                    const std::vector<std::string>& secrets) {
    // With several hosts the last attempt's reason is the one to tell.
    const size_t failed = message.rfind("failed: ");
    if (failed != std::string_view::npos) {
        message.remove_prefix(failed + 8);
    }
    for (std::string_view prefix : {"FATAL:", "ERROR:"}) {
        if (message.starts_with(prefix)) {
            message.remove_prefix(prefix.size());
        }
    }
    while (!message.empty() && std::isspace(static_cast<unsigned char>(message.front()))) {
        message.remove_prefix(1);
    }
    message = message.substr(0, message.find('\n'));
    if (message.empty()) {
        message = "no reason given";
    }
    return HideSecrets(std::string(message), secrets);
}

namespace {

// Whether the word scan reads the statement as the server does. The scan knows plain literals,
// quoted names and comments; the server also reads a literal right after a letter (E'...') with
// backslash escapes, dollar quotes ($$...$$, $tag$...$tag$), parameters ($1) and comments
// inside comments. A backslash or a dollar sign inside a plain literal or a quoted name is only
// a character to both, as is any character of a comment that holds no other comment.
bool ScannedAsTheServerReadsIt(std::string_view sql, const std::vector<Token>& tokens) {
    auto plain = [](std::string_view text) { return text.find_first_of("\\$") == text.npos; };
    // Blanks and comments, of which at most one opens a block comment.
    auto plainGap = [&plain](std::string_view gap) {
        const size_t comment = gap.find("/*");
        return plain(gap) && (comment == gap.npos || gap.find("/*", comment + 2) == gap.npos);
    };
    size_t at = 0;
    for (const Token& token : tokens) {
        if (!plainGap(sql.substr(at, token.begin - at))) {
            return false;
        }
        const std::string_view text = sql.substr(token.begin, token.end - token.begin);
        const bool quoted = text.starts_with('\'') || text.starts_with('"');
        if (!quoted && !plain(text)) {
            return false;
        }
        if (text.starts_with('\'') && token.begin > 0 && IsWordChar(sql[token.begin - 1]) &&
            !plain(text)) {
            return false;
        }
        at = token.end;
    }
    return plainGap(sql.substr(at));
}

// Whether the statement is exactly these words (in any case), with or without a semicolon.
bool IsWordList(std::string_view sql, const std::vector<Token>& tokens,
                std::initializer_list<std::string_view> words) {
    size_t k = 0;
    for (std::string_view word : words) {
        if (k >= tokens.size() || tokens[k].kind != Kind::Word ||
            !SameWord(sql.substr(tokens[k].begin, tokens[k].end - tokens[k].begin), word)) {
            return false;
        }
        ++k;
    }
    if (k < tokens.size() && sql.substr(tokens[k].begin, 1) == ";") {
        ++k;
    }
    return k == tokens.size();
}

}  // namespace

bool OnlyReads(std::string_view sql) {
    const std::vector<Token> tokens = Tokens(sql);
    if (!ScannedAsTheServerReadsIt(sql, tokens)) {
        return false;
    }
    auto word = [&](size_t k) {
        return tokens[k].kind == Kind::Word
                   ? sql.substr(tokens[k].begin, tokens[k].end - tokens[k].begin)
                   : std::string_view();
    };
    if (tokens.empty() || !(SameWord(word(0), "select") || SameWord(word(0), "with"))) {
        return false;
    }
    for (size_t k = 0; k < tokens.size(); ++k) {
        const std::string_view w = word(k);
        for (std::string_view writes : {"insert", "update", "delete", "merge", "into", "truncate",
                                        "nextval", "setval", "lock", "copy", "call", "do"}) {
            if (SameWord(w, writes)) {
                return false;
            }
        }
        // A semicolon ends the statement; anything after it would be a second one.
        if (sql.substr(tokens[k].begin, 1) == ";" && k + 1 < tokens.size()) {
            return false;
        }
    }
    return true;
}

bool OnlyBegins(std::string_view sql) {
    const std::vector<Token> tokens = Tokens(sql);
    return ScannedAsTheServerReadsIt(sql, tokens) &&
           (IsWordList(sql, tokens, {"begin"}) || IsWordList(sql, tokens, {"begin", "work"}) ||
            IsWordList(sql, tokens, {"begin", "transaction"}) ||
            IsWordList(sql, tokens, {"start", "transaction"}));
}

namespace {

bool IsUri(std::string_view conf) {
    return conf.starts_with("postgresql://") || conf.starts_with("postgres://");
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = char(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string PercentDecoded(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
            HexDigit(text[i + 2]) >= 0) {
            out += char(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::optional<std::string> TakeUriParameter(std::string& conf, std::string_view keyword) {
    const size_t question = conf.find('?');
    if (question == std::string::npos) {
        return std::nullopt;
    }
    std::optional<std::string> value;
    std::string kept;
    const std::string_view query = std::string_view(conf).substr(question + 1);
    for (size_t at = 0; at <= query.size();) {
        const size_t amp = std::min(query.find('&', at), query.size());
        const std::string_view parameter = query.substr(at, amp - at);
        const size_t eq = parameter.find('=');
        if (eq != std::string_view::npos && PercentDecoded(parameter.substr(0, eq)) == keyword) {
            value = PercentDecoded(parameter.substr(eq + 1));
        } else if (!parameter.empty()) {
            if (!kept.empty()) {
                kept += '&';
            }
            kept.append(parameter);
        }
        at = amp + 1;
    }
    if (value) {
        std::string rest = conf.substr(0, question);
        if (!kept.empty()) {
            rest += '?';
            rest += kept;
        }
        conf = std::move(rest);
    }
    return value;
}

// keyword = value pairs as the client library reads them: blanks around '=', a value either
// bare (up to a blank) or in single quotes, a backslash taking the next character as it is.
std::optional<std::string> TakePair(std::string& conf, std::string_view keyword) {
    struct Pair {
        size_t begin, end;
    };
    std::vector<Pair> taken;
    std::optional<std::string> value;
    const size_t n = conf.size();
    auto blank = [&](size_t i) {
        return i < n && std::isspace(static_cast<unsigned char>(conf[i]));
    };
    size_t i = 0;
    while (true) {
        while (blank(i)) {
            ++i;
        }
        if (i >= n) {
            break;
        }
        const size_t begin = i;
        while (i < n && conf[i] != '=' && !blank(i)) {
            ++i;
        }
        const std::string_view name = std::string_view(conf).substr(begin, i - begin);
        while (blank(i)) {
            ++i;
        }
        if (i >= n || conf[i] != '=') {
            return std::nullopt;  // not a pair: the library says so
        }
        ++i;
        while (blank(i)) {
            ++i;
        }
        std::string text;
        if (i < n && conf[i] == '\'') {
            for (++i;; ++i) {
                if (i >= n) {
                    return std::nullopt;  // an unterminated quote
                }
                if (conf[i] == '\\' && i + 1 < n) {
                    text += conf[++i];
                } else if (conf[i] == '\'') {
                    ++i;
                    break;
                } else {
                    text += conf[i];
                }
            }
        } else {
            for (; i < n && !blank(i); ++i) {
                if (conf[i] == '\\' && i + 1 < n) {
                    ++i;
                }
                text += conf[i];
            }
        }
        if (name == keyword) {
            value = std::move(text);
            taken.push_back({begin, i});
        }
    }
    if (!taken.empty()) {
        // Each taken setting leaves a blank, so that its neighbours stay apart.
        std::string rest;
        size_t from = 0;
        for (const auto& piece : taken) {
            rest.append(conf, from, piece.begin - from);
            rest += ' ';
            from = piece.end;
        }
        rest.append(conf, from, std::string::npos);
        conf = std::move(rest);
    }
    return value;
}

}  // namespace

std::optional<std::string> TakeSetting(std::string& conf, std::string_view keyword) {
    return IsUri(conf) ? TakeUriParameter(conf, keyword) : TakePair(conf, keyword);
}

}  // namespace isql
