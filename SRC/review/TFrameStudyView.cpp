/*
 * Holds the base study view and a registry that maps view names to factories. create builds the
 * registered view for a name, or a placeholder that shows the name's caption, and names the result
 * after the key.
 */
#include "review/TFrameStudyView.h"

#include "platform/base/Errors.h"
#include "platform/qt/QtText.h"

#include <QLabel>
#include <QVBoxLayout>

#include <map>

TFrameStudyView::TFrameStudyView(QWidget* owner, TErgoStudy* study) : QWidget(owner), study(study) {}

TFrameStudyView::TFrameStudyView(QWidget* owner) : QWidget(owner), study(nullptr)
{
    // This constructor throws at once, so views must be built with a study.
    throw EAppError("no debe invocarse este constructor");
}

TFrameStudyView::~TFrameStudyView() = default;

namespace studyviews {

namespace {

std::map<std::string, TFactory>& factories()
{
    // A function-local static map, built on first use.
    static std::map<std::string, TFactory> map;
    return map;
}

// The caption of the main window's command that shows the view.
const char* captionOf(const std::string& name)
{
    static const std::map<std::string, const char*> captions = {
        {"ecg", "ECG"},
        {"data", "Datos del latido"},
        {"compressedEcg", "ECG comprimido"},
        {"classification", "Morfologías"},
        {"arrhythmia", "Arritmias"},
        {"tables", "Tablas"},
        {"graphics", "Gráficos"},
        {"events", "Eventos"},
        {"averages", "Latidos promediados"},
        {"conclusion", "Conclusiones del estudio"},
        {"report", "Informe"},
    };
    auto it = captions.find(name);
    // An unknown name gets an empty caption.
    return it == captions.end() ? "" : it->second;
}

// Stands in for a view not yet part of the program.
class TFramePlaceholderView : public TFrameStudyView {
public:
    TFramePlaceholderView(QWidget* owner, TErgoStudy* study, const std::string& name)
        : TFrameStudyView(owner, study), name(name)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(1, 1, 1, 1);
        label = new QLabel(this);
        label->setObjectName("placeholderCaption");
        label->setAlignment(Qt::AlignCenter);
        label->setFrameShape(QFrame::StyledPanel);
        label->setFrameShadow(QFrame::Sunken);
        label->setAutoFillBackground(true);
        label->setStyleSheet("QLabel { color: #909090; background: #fbfbfb; border: 1px solid #c8c8c8; }");
        layout->addWidget(label);
        retranslate();
    }
    void retranslate() override { label->setText(qtr(captionOf(name))); }

private:
    std::string name;
    QLabel* label = nullptr;
};

}  // namespace

void registerView(const std::string& name, TFactory factory)
{
    // Registering the same name again replaces the earlier factory.
    factories()[name] = std::move(factory);
}

void unregisterView(const std::string& name)
{
    factories().erase(name);
}

bool isRegistered(const std::string& name)
{
    return factories().count(name) > 0;
}

TFrameStudyView* create(const std::string& name, QWidget* owner, TErgoStudy* study)
{
    auto it = factories().find(name);
    // An unregistered name gets a placeholder, so create returns a view in both cases.
    TFrameStudyView* view = it != factories().end() ? it->second(owner, study)
                                                     : new TFramePlaceholderView(owner, study, name);
    // The key replaces any object name the view set in its own constructor, so a view that named
    // itself ends up named after its key.
    view->setObjectName(QString::fromStdString(name));
    return view;
}

}  // namespace studyviews
