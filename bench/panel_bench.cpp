// Time from the Convert command to the result in the converted-text box, with the real
// layout conversion, for 400 and 2,000 corpus lines (about 200 KB): plain text, and each escape
// mode, whose result is one line of "\U+xxxx" escapes. The difference between a mode's
// time and the engine's own (engine_only) is what the box costs. Run with
// QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <memory>

#include "ConversionCorpus.h"
#include "ConversionPanel.h"
#include "FontServices.h"
#include "FontconfigFontServices.h"
#include "HarfBuzzScriptEngine.h"
#include "LayoutConversion.h"
#include "Presets.h"
#include "QtServices.h"
#include "SettingsWord.h"

namespace {

using namespace tazu;

// The presets "إعدادات عامة", "3DS Max" and "اوتوكاد - خط قياسي".
const SettingsWord kGeneral = Presets()[0].word;
const SettingsWord k3dsMax = Presets()[2].word;
const SettingsWord kAutoCad = Presets()[3].word;

QString CorpusText(std::size_t lines) {
    QString text;
    for (const std::u16string& line : bench::ConversionCorpus(lines)) {
        if (!text.isEmpty()) {
            text += QLatin1Char('\n');
        }
        text += ToQString(line);
    }
    return text;
}

struct Window {
    Window() {
        fonts = MakeSystemFontServices();
        panel = new ConversionPanel({fonts.get(), nullptr, nullptr}, &widget);
        panel->SetUp();
        auto* layout = new QVBoxLayout(&widget);
        layout->addWidget(panel);
        widget.resize(1366, 700);
        widget.show();
        QApplication::processEvents();
    }
    std::unique_ptr<FontServices> fonts;
    QWidget widget;
    ConversionPanel* panel = nullptr;
};

void ShowResult(benchmark::State& state, SettingsWord word) {
    Window window;
    window.panel->originalEdit()->setPlainText(
        CorpusText(static_cast<std::size_t>(state.range(0))));
    window.panel->ApplySettings(word);
    for (auto _ : state) {
        window.panel->Convert();
        QApplication::processEvents();  // painting the box's visible part
    }
    state.counters["result_chars"] =
        static_cast<double>(window.panel->convertedEdit()->toPlainText().size());
}

void BM_PlainResult(benchmark::State& state) {
    ShowResult(state, kGeneral);
}
void BM_3dsMaxResult(benchmark::State& state) {
    ShowResult(state, k3dsMax);
}
void BM_AutoCadResult(benchmark::State& state) {
    ShowResult(state, kAutoCad);
}

// The engine alone on the same text, for the difference.
void BM_EngineOnly(benchmark::State& state) {
    Window window;
    window.panel->ApplySettings(k3dsMax);
    window.panel->originalEdit()->setPlainText(QStringLiteral("x"));
    window.panel->Convert();  // the face and size from their boxes into the options
    HarfBuzzScriptEngine engine;
    LayoutConversion conversion(*window.fonts, engine);
    const std::u16string input = ToU16(CorpusText(2000).replace(QLatin1Char('\n'), "\r\n"));
    for (auto _ : state) {
        ConversionResult result = tazu::Convert(input, window.panel->options(), conversion.Stage());
        benchmark::DoNotOptimize(result.text.data());
    }
}

BENCHMARK(BM_PlainResult)->Unit(benchmark::kMillisecond)->Arg(400)->Arg(2000)->Iterations(3);
BENCHMARK(BM_3dsMaxResult)->Unit(benchmark::kMillisecond)->Arg(400)->Arg(2000)->Iterations(3);
BENCHMARK(BM_AutoCadResult)->Unit(benchmark::kMillisecond)->Arg(400)->Arg(2000)->Iterations(3);
BENCHMARK(BM_EngineOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
