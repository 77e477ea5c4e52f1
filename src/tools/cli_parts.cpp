// kestrine-cli parts: filling, exporting and counting the parts database.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <QFile>
#include <QSaveFile>

#include "cli.h"
#include "partsdb/isql_home.h"
#include "partsdb/parts_browser.h"
#include "partsdb/parts_import.h"

namespace {

// ---- parts -----------------------------------------------------------------------------------

std::string JsonText(const std::string& s) {
    return JsonString(s);
}

std::string QFileInfoName(const char* path) {
    const std::string_view p(path);
    return std::string(p.substr(p.rfind('/') + 1));
}

struct PartsHome {
    kes::PartsDb db{};
    bool open = false;
    ~PartsHome() {
        if (open) {
            kes::PartsDb_Close(&db);
        }
    }
};

// Opens the home that --home names, or the editor's; false after saying why.
bool OpenHome(const char* named, PartsHome& home) {
    char resolved[kes::kIsqlHomeBytes];
    const char* dir = named;
    if (dir == nullptr) {
        if (!kes::ResolveIsqlHome(resolved, sizeof resolved)) {
            std::fputs("kestrine-cli: the parts database home cannot be found (see homeprobe)\n",
                       stderr);
            return false;
        }
        dir = resolved;
    }
    if (!kes::PartsDb_Open(&home.db, dir)) {
        std::fprintf(stderr, "kestrine-cli: cannot open the parts database in %s: %s\n", dir,
                     kes::PartsDb_LastError(&home.db));
        return false;
    }
    home.open = true;
    if (!kes::HasPartsSchema(home.db)) {
        std::fprintf(stderr,
                     "kestrine-cli: %s holds no parts database; run \"schemaforge %s\" first\n",
                     dir, dir);
        return false;
    }
    return true;
}

struct CountRows : kes::PartLibraryListPort {
    void Clear() override { rows.clear(); }
    bool AddRow(std::u16string_view name, std::u16string_view, std::u16string_view count) override {
        rows.push_back(
            {std::string(name.begin(), name.end()), std::string(count.begin(), count.end())});
        return true;
    }
    std::vector<std::pair<std::string, std::string>> rows;
};

int PartsStats(PartsHome& home, bool json) {
    CountRows counts;
    if (!kes::FillPartLibraryList(&home.db, counts)) {
        std::fprintf(stderr, "kestrine-cli: %s\n", kes::PartsDb_LastError(&home.db));
        return 1;
    }
    std::vector<std::vector<std::string>> jobs;
    kes::PartsDb_Query(
        &home.db,
        "select import_job_id, started_utc, status, accepted_count, rejected_count, "
        "duplicate_count, (select source_name from part_sources s where s.source_id = "
        "j.source_id) from import_jobs j order by import_job_id desc limit 5;",
        [](int n, const char* const*, const char* const* v, void* user) {
            std::vector<std::string> row;
            for (int i = 0; i < n; ++i) {
                row.push_back(v[i] ? v[i] : "");
            }
            static_cast<std::vector<std::vector<std::string>>*>(user)->push_back(row);
            return 1;
        },
        &jobs);
    if (json) {
        std::printf("{\"tables\": {");
        for (size_t i = 0; i < counts.rows.size(); ++i) {
            std::printf("%s\"%s\": %s", i ? ", " : "", counts.rows[i].first.c_str(),
                        counts.rows[i].second.c_str());
        }
        std::printf("}, \"imports\": [");
        for (size_t i = 0; i < jobs.size(); ++i) {
            const auto& j = jobs[i];
            std::printf(
                "%s{\"job\": %s, \"started\": %s, \"status\": %s, \"accepted\": %s, "
                "\"rejected\": %s, \"duplicates\": %s, \"source\": %s}",
                i ? ", " : "", j[0].c_str(), JsonText(j[1]).c_str(), JsonText(j[2]).c_str(),
                j[3].c_str(), j[4].c_str(), j[5].c_str(), JsonText(j[6]).c_str());
        }
        std::printf("]}\n");
    } else {
        for (const auto& [name, count] : counts.rows) {
            std::printf("%-18s %s\n", name.c_str(), count.c_str());
        }
        for (const auto& j : jobs) {
            std::printf("import job %s %s %s: %s accepted, %s rejected, %s duplicates (%s)\n",
                        j[0].c_str(), j[1].c_str(), j[2].c_str(), j[3].c_str(), j[4].c_str(),
                        j[5].c_str(), j[6].c_str());
        }
    }
    return 0;
}

}  // namespace

int Parts(int argc, char** argv) {
    if (argc < 3) {
        return Usage();
    }
    const std::string_view what = argv[2];
    const bool takesFile = what == "import" || what == "export";
    if (!takesFile && what != "stats") {
        return UsageBecause("parts takes import, export or stats");
    }
    if (takesFile && argc < 4) {
        return UsageBecause("give the CSV file");
    }
    const char* file = takesFile ? argv[3] : nullptr;
    const char* homeDir = nullptr;
    kes::ImportOptions options;
    bool json = false, sourceGiven = false;
    for (int i = takesFile ? 4 : 3; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--home" && hasValue) {
            homeDir = argv[++i];
        } else if (arg == "--source" && hasValue && what == "import") {
            options.source = argv[++i];
            sourceGiven = true;
        } else if (arg == "--license" && hasValue && what == "import") {
            options.license = argv[++i];
        } else if (arg == "--dry-run" && what == "import") {
            options.dryRun = true;
        } else if (arg == "--json" && what == "stats") {
            json = true;
        } else {
            return UsageBecause(("unknown option or missing value: " + std::string(arg)).c_str());
        }
    }
    PartsHome home;
    if (!OpenHome(homeDir, home)) {
        return 1;
    }
    if (what == "stats") {
        const int code = PartsStats(home, json);
        return code != 0 ? code : Finish();
    }
    if (what == "export") {
        std::string csv, error;
        if (!kes::ExportParts(home.db, csv, error)) {
            std::fprintf(stderr, "kestrine-cli: %s\n", error.c_str());
            return 1;
        }
        QSaveFile out(QString::fromLocal8Bit(file));
        if (!out.open(QIODevice::WriteOnly) ||
            out.write(csv.data(), qint64(csv.size())) != qint64(csv.size()) || !out.commit()) {
            std::fprintf(stderr, "kestrine-cli: cannot write %s: %s\n", file,
                         qPrintable(out.errorString()));
            return 1;
        }
        return 0;
    }
    QFile in(QString::fromLocal8Bit(file));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "kestrine-cli: cannot read %s: %s\n", file,
                     qPrintable(in.errorString()));
        return 1;
    }
    const QByteArray bytes = in.readAll();
    const std::string name = QFileInfoName(file);
    options.sourceRevision = name;
    if (!sourceGiven) {
        options.source = name;
    }
    const kes::ImportReport report = kes::ImportParts(
        home.db, std::string_view(bytes.constData(), size_t(bytes.size())), options);
    if (!report.ran) {
        std::fprintf(stderr, "kestrine-cli: %s: %s\n", file, report.error.c_str());
        if (report.error.find("readonly") != std::string::npos) {
            std::fputs(
                "kestrine-cli: the parts database home is read-only here; make a home of "
                "your own (mkdir DIR && schemaforge DIR) and name it with --home DIR or "
                "KESTRINE_ISQL_HOME=DIR\n",
                stderr);
        }
        return 1;
    }
    for (const kes::RecordOutcome& refusal : report.refusals) {
        std::fprintf(stderr, "%s: line %d: %s\n", file, refusal.line, refusal.message.c_str());
    }
    std::printf("import job %lld%s: %d accepted, %d rejected, %d duplicates\n",
                static_cast<long long>(report.jobId),
                options.dryRun ? " (dry run, nothing written)" : "", report.accepted,
                report.rejected, report.duplicates);
    return Finish();
}
