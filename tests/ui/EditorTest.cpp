// The editor framework (activation hooks, the editor stack) and the model driver.
#include "ui/Controller.h"
#include "ui/Editor.h"
#include "ui/ModelDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> journal;

class Probe : public Editor {
public:
    Probe(IEditor::IEditorHost* host, std::string name)
        : Editor(host)
        , name(std::move(name))
    {
    }
    ~Probe() override { journal.push_back("delete " + name); }
    void Draw() override { journal.push_back("draw " + name); }
    void ActivateEditor() override { journal.push_back("activate " + name); }
    void DeactivateEditor() override { journal.push_back("deactivate " + name); }

    std::string name;
};

class PanelEditors : public ::testing::Test {
protected:
    void SetUp() override { journal.clear(); }

    ControllerData data {nullptr, nullptr};
};

}

TEST_F(PanelEditors, HooksRunOncePerChangeOfState)
{
    EditorStack host(data);
    auto* probe = new Probe(&host, "a");
    probe->Deactivate();
    probe->Activate();
    probe->Activate();
    EXPECT_TRUE(probe->IsActive());
    delete probe;   // an active editor deleted without Deactivate: no override runs
    EXPECT_EQ(journal, (std::vector<std::string>{"activate a", "delete a"}));
}

TEST_F(PanelEditors, StackActivatesAndDrawsOnlyItsTop)
{
    EditorStack stack(data);
    auto* a = new Probe(&stack, "a");
    stack.OnEditorCreated(a);
    stack.OnDrawEditor(a);   // inactive stack: nothing is drawn
    EXPECT_TRUE(journal.empty());
    stack.Activate();
    auto* b = new Probe(&stack, "b");
    stack.OnEditorCreated(b);
    stack.OnDrawEditor(a);   // not the top
    stack.OnDrawEditor(b);
    stack.PopEditor();
    EXPECT_EQ(journal, (std::vector<std::string>{"activate a", "deactivate a", "activate b", "draw b", "deactivate b",
                                                 "delete b", "activate a"}));
    journal.clear();
    stack.ClearEditorList();
    EXPECT_TRUE(stack.IsActive());
    EXPECT_EQ(stack.Size(), 0u);
    stack.PopEditor();
    stack.DrawTopEditor();
    stack.OnEditorCreated(new Probe(&stack, "c"));
    EXPECT_EQ(journal, (std::vector<std::string>{"deactivate a", "delete a", "activate c"}));
}

TEST_F(PanelEditors, StackDeletesWhatItHoldsTopFirst)
{
    {
        EditorStack stack(data);
        stack.Activate();
        stack.OnEditorCreated(new Probe(&stack, "a"));
        stack.OnEditorCreated(new Probe(&stack, "b"));
        journal.clear();
    }
    EXPECT_EQ(journal, (std::vector<std::string>{"deactivate b", "delete b", "delete a"}));
}

TEST(PanelModelDriver, ListenersAreKeptInOrderAndRemovedOneAtATime)
{
    ModelDriver driver(nullptr);
    ModelDriver::IListener a, b;
    driver.AddListener(&a);
    driver.AddListener(&b);
    driver.AddListener(&a);
    driver.RemoveListener(&a);
    ModelDriver::IListener never;
    driver.RemoveListener(&never);
    EXPECT_EQ(driver.Listeners().listeners, (std::list<ModelDriver::IListener*>{&b, &a}));
}
